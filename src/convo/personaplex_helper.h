#pragma once

// The local speech-to-speech helper `audio-server`: found in a trusted place, started as a
// child with the model settings, probed for health on 127.0.0.1, and stopped when the
// conversation controller is released. A helper already answering on the port is used only
// when its listening socket belongs to our child or to a program of this user.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/child_process.h"
#include "platform/process/stderr_drain.h"

namespace wim_dax::convo {

inline constexpr std::uint16_t PERSONAPLEX_PORT = 8765;
inline constexpr std::string_view PERSONAPLEX_MODEL_ID = "Tavrolin/PersonaPlex-7B-MLX-8bit";
inline constexpr std::string_view kHelperProject = "audio-server";

struct HelperOptions {
    std::uint16_t port = PERSONAPLEX_PORT;
    std::chrono::milliseconds poll_interval{500};
    int poll_attempts = 60;
    // The value of WIM_DAX_PERSONAPLEX_HELPER, when set.
    std::optional<std::string> helper_variable;
    // The application's own copy; none when its folder cannot be resolved.
    std::optional<std::filesystem::path> own_copy;
    std::string qwen3_cache_dir = ".";
    std::string model_id = std::string(PERSONAPLEX_MODEL_ID);
    // The places searched after the fixed ones: `which audio-server`.
    std::function<std::optional<std::filesystem::path>()> search_path;
};

// The options of the running application: the environment, the application's folders and
// `WIM_DAX_PERSONAPLEX_PORT`.
HelperOptions helper_options_from_environment();

// Runs `which audio-server`; its trimmed output when it exits with 0.
std::optional<std::filesystem::path> which_audio_server();

// A regular executable file, owned by this user or root and writable by nobody else.
bool trusted_helper_file(const std::filesystem::path& path);

class PersonaPlexHelper {
public:
    explicit PersonaPlexHelper(HelperOptions options);
    // Stops a child this helper started.
    ~PersonaPlexHelper();
    PersonaPlexHelper(const PersonaPlexHelper&) = delete;
    PersonaPlexHelper& operator=(const PersonaPlexHelper&) = delete;

    // A 2xx answer of GET /health within 5 seconds from a listener we trust.
    bool is_audio_server_healthy();
    std::expected<void, std::string> ensure_audio_server_running();
    // The candidates in search order, before the search path.
    std::vector<std::filesystem::path> audio_server_candidates() const;
    void stop_audio_server();

    std::uint16_t port() const { return options_.port; }
    std::string url(std::string_view path) const;
    // The pid of the child in the slot, if any.
    std::optional<pid_t> child_pid();

private:
    enum class Probe { Silent, Trusted, Foreign };
    Probe probe();
    std::optional<std::filesystem::path> find_executable() const;
    std::string not_found_message() const;

    struct Running {
        process::ChildProcess process;
        process::StderrTail stderr_tail;
    };

    HelperOptions options_;
    std::mutex start_mutex_;  // one start procedure at a time
    std::mutex slot_mutex_;
    std::optional<Running> slot_;
};

}  // namespace wim_dax::convo
