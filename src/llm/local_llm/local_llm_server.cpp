/*
 * Runs one llama-server child and keeps its process, model, port and key in a shared State. A
 * request resolves the model, reuses the recorded child if it is healthy, or else reserves a port,
 * starts a new child and polls it until it answers. Requests are serialised by `start_lock_`,
 * while the State's own mutex is held only for short steps, so that a stop can cut in during a
 * long load. Where both are needed, `start_lock_` is taken first. Each successful request sets a
 * new idle stop that replaces the earlier ones.
 */
#include "llm/local_llm/local_llm_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "llm/local_llm/gguf_discovery.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/local_llm/port_owner.h"
#include "llm/local_llm/server_exit_reason.h"
#include "models/external_model_storage.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/process/child_process.h"
#include "platform/process/file_descriptor.h"
#include "platform/random/random.h"

namespace wim_dax::llm::local_llm {

// Held by shared_ptr so that delayed idle tasks can refer to it weakly and find out whether the
// server object is gone. The child, model path, port and key are set together and cleared together
// under the mutex.
struct LocalLlmServer::State {
    std::mutex mutex;
    std::optional<process::ChildProcess> child;
    std::optional<std::filesystem::path> model_path;
    std::optional<std::uint16_t> port;
    std::string api_key;  // the running server's
    bool closed = false;  // the application is shutting down: no more starts
    // Number of the latest successful request. It is atomic because it is raised and compared
    // without the mutex.
    std::atomic<std::uint64_t> idle_generation{0};
};

namespace {

constexpr std::string_view kLogTarget = "wim_dax::llm::local_llm";
constexpr std::chrono::milliseconds kProbeInterval{250};
constexpr std::chrono::seconds kProbeLimit{2};
constexpr std::size_t kApiKeyBytes = 32;
constexpr std::string_view kStoppedText =
    "Wim Dax Local was stopped before it finished loading the model.";

using State = LocalLlmServer::State;

std::string errno_text() {
    // Reads errno as it stands, so it has to be called before anything else can change it.
    return std::strerror(errno);
}

// Caller holds the state's mutex.
void stop_local_llm_server(State& state) {
    // Without a child only the fields are cleared, so stopping twice does no harm.
    if (state.child) {
        state.child->kill_and_reap();
        state.child.reset();
    }
    state.model_path.reset();
    state.port.reset();
    state.api_key.clear();
}

// The recorded child, when it has not exited; a failed wait counts as exited. Caller holds the
// mutex.
std::optional<pid_t> running_child(State& state) {
    if (!state.child) {
        return std::nullopt;
    }
    auto exited = state.child->try_wait();
    // The outer test is for a failed wait, the inner one for an exit status being there.
    if (!exited || *exited) {
        return std::nullopt;
    }
    return state.child->pid();
}

bool health_answer_ok(std::uint16_t port) {
    // A proxy must not be asked for a loopback address, and a redirect counts as a failure instead
    // of leading elsewhere. The limits keep a server that accepts but does not answer from holding
    // up the polling loop.
    const http::Client client({.total_timeout = kProbeLimit,
                               .follow_redirects = false,
                               .use_proxy = false,
                               .stall_timeout = kProbeLimit});
    auto response =
        client.send({.method = "GET", .url = fmt::format("http://127.0.0.1:{}/health", port)});
    // While it is still loading the model, llama-server answers 503, which falls outside the range
    // and reads as not ready yet.
    return response && response->status() >= 200 && response->status() <= 299;
}

// A health answer counts only from our own child: another program that took the port is never
// asked anything.
bool local_llm_health_check(pid_t child, std::uint16_t port) {
    // The order matters: the ownership test comes first, and the request is not sent when it
    // fails.
    return port_listener_belongs_to(child, port) && health_answer_ok(port);
}

std::string random_api_key() {
    std::string key;
    for (const unsigned char byte : random::random_bytes(kApiKeyBytes)) {
        // Two digits for each byte with a leading zero, so 10 becomes "0a" and the 32 bytes give a
        // key of 64 characters.
        key += fmt::format("{:02x}", byte);
    }
    return key;
}

std::string format_seconds(std::chrono::steady_clock::duration elapsed) {
    return fmt::format("{:.2f}s", std::chrono::duration<double>(elapsed).count());
}

struct LogFiles {
    std::unique_ptr<process::FileDescriptor> out;
    std::unique_ptr<process::FileDescriptor> err;
};

// A fresh log of this start only, readable by the user alone.
std::expected<LogFiles, std::string> open_server_log(const std::filesystem::path& logs) {
    std::error_code error;
    std::filesystem::create_directories(logs, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create the local LLM log folder: {}", error.message()));
    }
    const std::filesystem::path file = logs / "llama-server.log";
    // O_TRUNC drops the previous start's text, which the early exit message would otherwise mix
    // with this one's. The close-on-exec flag keeps the descriptor from leaking into other
    // programs.
    auto out = std::make_unique<process::FileDescriptor>(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // The mode given to open applies only to a file it creates, so a log that already exists gets
    // its permissions set here.
    if (out->get() < 0 || ::fchmod(out->get(), 0600) != 0) {
        return std::unexpected(fmt::format("Failed to create the llama.cpp log: {}", errno_text()));
    }
    // A duplicate shares the file offset with the original, so standard output and standard error
    // follow one another in the log. Opening the file twice would let them overwrite each other.
    auto err = std::make_unique<process::FileDescriptor>(::fcntl(out->get(), F_DUPFD_CLOEXEC, 0));
    if (err->get() < 0) {
        return std::unexpected(
            fmt::format("Failed to prepare the llama.cpp log: {}", errno_text()));
    }
    return LogFiles{std::move(out), std::move(err)};
}

// The key goes in the environment: a command line is readable by every local user.
std::vector<std::string> server_arguments(const std::filesystem::path& model, std::uint16_t port) {
    // The alias is the model name that endpoint_of hands to callers, so the two must stay the
    // same. The context size is shared among parallel slots, so with one slot a request has all
    // 4096 tokens.
    return {"--model",
            model.string(),
            "--alias",
            std::string(kServerAlias),
            "--host",
            "127.0.0.1",
            "--port",
            std::to_string(port),
            "--cors-origins",
            "localhost",
            "--no-ui",
            "--ctx-size",
            "4096",
            "--parallel",
            "1",
            "--reasoning",
            "off",
            "--jinja",
            "--n-gpu-layers",
            "99",
            "--threads",
            std::to_string(server_thread_count())};
}

LocalLlmEndpoint endpoint_of(std::uint16_t port, std::string api_key) {
    return {fmt::format("http://127.0.0.1:{}/v1", port), std::string(kServerAlias),
            std::move(api_key)};
}

}  // namespace

std::chrono::milliseconds local_llm_idle_stop() {
    const char* text = std::getenv("WIM_DAX_LOCAL_LLM_IDLE_SECONDS");
    const std::string_view value = text == nullptr ? "" : text;
    long seconds = 0;
    // from_chars stops at the first character that is no digit, hence the test that it reached the
    // end. "90" gives 90 seconds, while "90s", "-5", an empty value and a number too large for
    // long give the default.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        seconds <= 0) {
        return kIdleStop;
    }
    return std::chrono::seconds(seconds);
}

unsigned allowed_processor_count() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Counts the processors in this process's affinity mask, which may be fewer than the machine
    // has. If the mask cannot be read, one is assumed.
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
}

unsigned server_thread_count() {
    // With 16 allowed processors this gives 4, with 2 it gives 2.
    return std::min(allowed_processor_count(), kMaxServerThreads);
}

std::expected<std::uint16_t, std::string> reserve_loopback_port() {
    const process::FileDescriptor socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    // The port stays zero from the initialisation, which asks the kernel to pick a free one;
    // getsockname then writes the chosen port into the same structure.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socket_fd.get() < 0 ||
        ::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::unexpected(fmt::format("Failed to reserve a local LLM port: {}", errno_text()));
    }
    // The structure holds the port in network byte order, so it is converted before use.
    return ntohs(address.sin_port);
}

LocalLlmServer::LocalLlmServer(LocalLlmServerOptions options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    // Gaps in the options are filled once here, so the other methods can use the clock, the port
    // function and the idle time without checking them.
    if (!options_.clock) {
        options_.clock = steady_local_llm_clock();
    }
    if (!options_.reserve_port) {
        options_.reserve_port = reserve_loopback_port;
    }
    if (!options_.idle_stop) {
        options_.idle_stop = local_llm_idle_stop();
    }
}

LocalLlmServer::~LocalLlmServer() {
    stop();
}

void LocalLlmServer::stop() {
    // Does not take `start_lock_`, so it need not wait for a load under way; the loading call
    // notices at its next check that its child is gone.
    std::lock_guard lock(state_->mutex);
    stop_local_llm_server(*state_);
}

void LocalLlmServer::shutdown() {
    std::lock_guard lock(state_->mutex);
    // Set under the same mutex that start_child holds while it checks the flag and records a
    // child. So either that child is recorded and stopped here, or the start sees the flag and
    // gives up.
    state_->closed = true;
    stop_local_llm_server(*state_);
}

std::optional<pid_t> LocalLlmServer::running_pid() {
    std::lock_guard lock(state_->mutex);
    return running_child(*state_);
}

bool LocalLlmServer::stop_if_model_on_external_drive() {
    std::lock_guard lock(state_->mutex);
    // The recorded path decides, whether or not the child is still running. It has to be tested
    // before the stop below clears it.
    if (!state_->model_path || !models::is_on_external_drive(*state_->model_path)) {
        return false;
    }
    stop_local_llm_server(*state_);
    log::info(kLogTarget, "Stopped Wim Dax Local because its external model drive disconnected");
    return true;
}

std::expected<LocalLlmEndpoint, std::string> LocalLlmServer::run_local_llm_chat(
    std::string_view model_id) {
    // Held through the whole load, so a second request for the same model waits and then reuses
    // the server instead of starting another.
    std::lock_guard start(start_lock_);
    auto model_path = resolve_local_gguf_model(model_id);
    if (!model_path) {
        return std::unexpected(model_path.error());
    }
    // The comparison is by resolved file, so two ids that lead to the same file share one server.
    if (auto reused = reuse_running(*model_path)) {
        schedule_idle_stop();
        return std::move(*reused);
    }
    // An earlier server for another model is still running at this point. It is stopped only in
    // start_child, so a missing runtime or a failed port reservation leaves it as it was.
    const auto runtime = local_llm_runtime_dir();
    if (!runtime) {
        return std::unexpected("Set up the Wim Dax Local runtime before using this model.");
    }
    auto port = options_.reserve_port();
    if (!port) {
        return std::unexpected(port.error());
    }
    auto started = start_child(*runtime, *model_path, *port);
    if (!started) {
        return std::unexpected(started.error());
    }
    auto loaded = wait_until_loaded(model_id, *model_path, *runtime, started->first, *port);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    // Set only after the load, so the time spent loading does not count as idle.
    schedule_idle_stop();
    return endpoint_of(*port, std::move(started->second));
}

std::optional<LocalLlmEndpoint> LocalLlmServer::reuse_running(
    const std::filesystem::path& model_path) {
    pid_t pid = -1;
    std::uint16_t port = 0;
    std::string api_key;
    {
        std::lock_guard lock(state_->mutex);
        // A different model is left running here, as start_child stops it before it starts the new
        // one.
        if (!state_->model_path || *state_->model_path != model_path) {
            return std::nullopt;
        }
        const auto running = running_child(*state_);
        if (!running || !state_->port) {
            // The child has exited, so its leftover record is cleared.
            stop_local_llm_server(*state_);
            return std::nullopt;
        }
        // Copied out so that the health check, which may take seconds, runs without the mutex and
        // does not block a stop.
        pid = *running;
        port = *state_->port;
        api_key = state_->api_key;
    }
    // An unhealthy server is not stopped here; the caller goes on to start_child, which replaces
    // it.
    if (!local_llm_health_check(pid, port)) {
        return std::nullopt;
    }
    return endpoint_of(port, std::move(api_key));
}

std::expected<std::pair<pid_t, std::string>, std::string> LocalLlmServer::start_child(
    const LocalLlmRuntime& runtime, const std::filesystem::path& model_path, std::uint16_t port) {
    const std::filesystem::path& program = runtime.server_program;
    std::lock_guard lock(state_->mutex);
    // Comes before every check that can fail, so an error from this method leaves no server
    // recorded. It also ends the old child before the new one needs memory for its model.
    stop_local_llm_server(*state_);
    if (state_->closed) {
        return std::unexpected(std::string(kStoppedText));
    }
    const std::filesystem::path runtime_dir = program.parent_path();
    // A bare file name has no parent folder, and then there would be no working directory or
    // library path to give the child.
    if (runtime_dir.empty()) {
        return std::unexpected("The llama.cpp runtime folder is invalid.");
    }
    auto log_files = open_server_log(runtime.logs);
    if (!log_files) {
        return std::unexpected(log_files.error());
    }
    std::string api_key = random_api_key();
    // LD_LIBRARY_PATH lets the loader find shared libraries that lie beside the program. The log
    // descriptors belong to `log_files`, which lives until this method returns and so outlasts the
    // spawn.
    auto child = process::ChildProcess::spawn(
        {.program = program,
         .arguments = server_arguments(model_path, port),
         .working_dir = runtime_dir,
         .environment = {{"LD_LIBRARY_PATH", runtime_dir.string()}, {"LLAMA_API_KEY", api_key}},
         .stdout_fd = log_files->out->get(),
         .stderr_fd = log_files->err->get()});
    if (!child) {
        return std::unexpected(fmt::format("Failed to start Wim Dax Local from '{}': {}",
                                           program.string(), child.error()));
    }
    const pid_t pid = child->pid();
    state_->child = std::move(*child);
    state_->model_path = model_path;
    state_->port = port;
    // Copied here because the key itself is moved into the result below.
    state_->api_key = api_key;
    return std::pair{pid, std::move(api_key)};
}

std::expected<void, std::string> LocalLlmServer::wait_until_loaded(
    std::string_view model_id, const std::filesystem::path& model_path,
    const LocalLlmRuntime& runtime, pid_t pid, std::uint16_t port) {
    LocalLlmClock& clock = *options_.clock;
    const auto started = clock.now();
    while (true) {
        // Probed before the other checks, so a server that is ready counts as loaded even if the
        // time limit has just passed.
        if (local_llm_health_check(pid, port)) {
            log::info(kLogTarget, "Wim Dax Local loaded '{}' from {} in {}", model_id,
                      model_path.string(), format_seconds(clock.now() - started));
            return {};
        }
        {
            std::lock_guard lock(state_->mutex);
            // `start_lock_` keeps other starts out, so a missing child or another process id means
            // that it was stopped during the wait.
            if (!state_->child || state_->child->pid() != pid) {
                return std::unexpected(
                    std::string(kStoppedText));  // stopped by someone else meanwhile
            }
            {
                // A failed wait is not taken as an exit here, unlike in running_child; polling
                // goes on until the time limit.
                auto exited = state_->child->try_wait();
                if (exited && *exited) {
                    // The text is taken first because stopping destroys the child that the status
                    // came from. The log name has to match the one in open_server_log.
                    const std::string status = (*exited)->text();
                    stop_local_llm_server(*state_);
                    return std::unexpected(
                        early_exit_text(status, runtime.logs / "llama-server.log", port));
                }
            }
        }
        // Looked at once per round, so the wait can run past the 180 seconds by about one probe
        // and one sleep.
        if (clock.now() - started >= kLoadLimit) {
            std::lock_guard lock(state_->mutex);
            stop_local_llm_server(*state_);
            return std::unexpected(
                fmt::format("Wim Dax Local did not finish loading '{}' within {} seconds.",
                            model_id, kLoadLimit.count()));
        }
        // Sleeps without the mutex, which gives a stop the chance to come in between two probes.
        clock.sleep_for(kProbeInterval);
    }
}

void LocalLlmServer::schedule_idle_stop() {
    // Older tasks are not removed but become void. With a 30-minute limit and requests at minutes
    // 0 and 10, the task at minute 30 carries number 1, finds 2 and does nothing; the one at
    // minute 40 stops the server.
    const std::uint64_t generation = ++state_->idle_generation;
    // A strong pointer would keep the State alive until the task ran, long after its server was
    // gone.
    std::weak_ptr<State> weak = state_;
    options_.clock->run_after(*options_.idle_stop, [weak, generation] {
        const auto state = weak.lock();
        if (!state || state->idle_generation.load() != generation) {
            return;
        }
        std::lock_guard lock(state->mutex);
        stop_local_llm_server(*state);
        log::info(kLogTarget, "Stopped idle Wim Dax Local LLM runtime");
    });
}

}  // namespace wim_dax::llm::local_llm
