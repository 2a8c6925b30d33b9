#pragma once

// Which mlx-audio models engines use, process-wide: a model stays loaded in the server exactly
// as long as at least one engine holds a use of it.

#include <cstdint>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

namespace wim_dax::stt::servers {

// Serialises loading a model into the server, restarting then loading, and releasing a model.
// Taken before the registry's own mutex.
std::mutex& mlx_audio_lock();

struct MlxModelUse {
    std::string model;
    bool registered = false;
};

void register_mlx_model_use(MlxModelUse& use);
// True when this was the last use of the model.
bool release_mlx_model_use(MlxModelUse& use);
// How many engines use the model.
std::uint64_t mlx_model_use_count(std::string_view model);

// Releases the use and, when it was the last, unloads the model; a failed unload keeps the use.
std::expected<void, std::string> release_mlx_engine_model(std::string_view base_url,
                                                          MlxModelUse& use);

// Unloads the model unless an engine took it again meanwhile.
void run_idle_release(const std::string& base_url, const std::string& model);
// The same on a thread of its own, so that the caller never waits for the server.
void start_idle_release(std::string base_url, std::string model);

}  // namespace wim_dax::stt::servers
