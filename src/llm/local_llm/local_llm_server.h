#pragma once

// "Wim Dax Local": a supervised `llama-server` child on a loopback port that serves one GGUF
// file, is reused while the same model is asked for, stops after 30 idle minutes, when its
// external drive goes or with its owner, and answers only to the key it was started with.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "llm/local_llm/llm_folders.h"
#include "llm/local_llm/local_llm_clock.h"
#include "models/local_llm_server.h"

namespace wim_dax::llm::local_llm {

inline constexpr std::string_view kServerAlias = "wim-dax-local";
inline constexpr std::chrono::seconds kLoadLimit{180};
inline constexpr std::chrono::minutes kIdleStop{30};

// Where to send the chat request: "http://127.0.0.1:<port>/v1", the alias and the server's key.
struct LocalLlmEndpoint {
    std::string base_url;
    std::string model;
    std::string api_key;
};

using PortReserver = std::function<std::expected<std::uint16_t, std::string>()>;

// A free loopback port: bound on 127.0.0.1 port 0, read back and released at once.
std::expected<std::uint16_t, std::string> reserve_loopback_port();

// WIM_DAX_LOCAL_LLM_IDLE_SECONDS, a whole number of seconds above zero, else kIdleStop.
std::chrono::milliseconds local_llm_idle_stop();

// The processors this process may run on, at least one.
unsigned allowed_processor_count();

// The server's --threads: the processors this process may run on, at most kMaxServerThreads.
// A refine model answers no faster with more, while every thread beyond the free cores makes
// llama.cpp's threads wait on each other far longer on a busy machine.
inline constexpr unsigned kMaxServerThreads = 4;
unsigned server_thread_count();

struct LocalLlmServerOptions {
    std::shared_ptr<LocalLlmClock> clock;                // none: the system's
    PortReserver reserve_port;                           // none: reserve_loopback_port
    std::optional<std::chrono::milliseconds> idle_stop;  // none: local_llm_idle_stop()
};

class LocalLlmServer final : public models::LocalLlmServer {
public:
    explicit LocalLlmServer(LocalLlmServerOptions options = {});
    // Stops the child; no `llama-server` outlives its owner.
    ~LocalLlmServer() override;
    LocalLlmServer(const LocalLlmServer&) = delete;
    LocalLlmServer& operator=(const LocalLlmServer&) = delete;

    // Makes sure a healthy server serves the model and returns where to reach it. Calls are
    // served one at a time, each start-up wait included.
    std::expected<LocalLlmEndpoint, std::string> run_local_llm_chat(std::string_view model_id);

    // Stops the server, whatever it serves.
    void stop();
    // Stops the server for good: a start under way fails and no later call starts one.
    void shutdown();

    // The external model drive is gone: a server whose model lay on it stops; true when it did.
    bool stop_if_model_on_external_drive() override;

    // The running child's process id; none when no server is recorded or it has exited.
    std::optional<pid_t> running_pid();

    struct State;

private:
    std::optional<LocalLlmEndpoint> reuse_running(const std::filesystem::path& model_path);
    // Stops any earlier server and starts one for the model: its process id and key.
    std::expected<std::pair<pid_t, std::string>, std::string> start_child(
        const LocalLlmRuntime& runtime, const std::filesystem::path& model_path,
        std::uint16_t port);
    std::expected<void, std::string> wait_until_loaded(std::string_view model_id,
                                                       const std::filesystem::path& model_path,
                                                       const LocalLlmRuntime& runtime, pid_t pid,
                                                       std::uint16_t port);
    void schedule_idle_stop();

    LocalLlmServerOptions options_;
    std::mutex start_lock_;
    std::shared_ptr<State> state_;
};

}  // namespace wim_dax::llm::local_llm
