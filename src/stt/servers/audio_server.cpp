/*
 * Starts, finds, checks and calls the local Python servers that transcribe audio for two model
 * families. A launch clears the port, writes the server script if needed, spawns the process and
 * polls until its health answer names the expected model. The AudioServerRecord carries the state
 * between these steps: the child if this process started one, the server's pid, and the launch key
 * sent with each request. Transcription requests go out only on a connection whose listener
 * belongs to that pid, so the pid must be set before the first one.
 */
#include "stt/servers/audio_server.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/storage/storage_paths.h"
#include "llm/local_llm/port_owner.h"
#include "platform/http/listener_socket.h"
#include "platform/kv_store/file_write.h"
#include "platform/random/random.h"
#include "stt/servers/server_http.h"
#include "stt/servers/server_scripts.h"
#include "stt/servers/wire_audio.h"

namespace wim_dax::stt::servers {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 600 rounds with a pause of 500 ms give the 300 seconds named in the timeout text; time spent on
// the checks comes on top.
constexpr int kReadyRounds = 600;
constexpr auto kReadyPause = std::chrono::milliseconds(500);
constexpr std::size_t kMaxAnswer = 10 * 1024 * 1024;
constexpr std::size_t kStderrChars = 1000;

// What differs between the families, so that the code below can be shared. The script is reached
// through a function, so its text is fetched only when it has to be compared or written.
struct FamilyFacts {
    std::string_view name;
    const char* script_override;
    std::string_view runtime_dir;
    std::string_view script_name;
    const std::string& (*script)();
    std::string_view drain_label;
    std::string_view short_name;  // in the start texts: "Gemma STT", "Higgs STT"
};

const FamilyFacts& facts(AudioFamily family) {
    static const FamilyFacts gemma{"Gemma",
                                   "WIM_DAX_GEMMA4_STT_SERVER",
                                   "gemma4-stt-runtime",
                                   "gemma4_stt_server.py",
                                   &gemma_server_script,
                                   "gemma-stt",
                                   "Gemma STT"};
    static const FamilyFacts higgs{"Higgs",
                                   "WIM_DAX_HIGGS_STT_SERVER",
                                   "higgs-stt-runtime",
                                   "higgs_stt_server.py",
                                   &higgs_server_script,
                                   "higgs-stt",
                                   "Higgs STT"};
    return family == AudioFamily::Gemma ? gemma : higgs;
}

// Requests carry the launch key, so they neither follow a redirect to another address nor pass
// through a proxy.
const http::ClientOptions kClientOptions{.connect_timeout = std::chrono::seconds(5),
                                         .total_timeout = std::chrono::seconds(300),
                                         .follow_redirects = false,
                                         .use_proxy = false,
                                         .stall_timeout = std::chrono::seconds(0)};

// One lasting client per family, used for the health checks. A transcription builds its own
// client, because its connection check is tied to one record's pid.
const http::Client& client(AudioFamily family) {
    static const http::Client gemma(kClientOptions);
    static const http::Client higgs(kClientOptions);
    return family == AudioFamily::Gemma ? gemma : higgs;
}

// Lets a request out only on a connection that waits for the server's own process, as the
// kernel tells: the connection is this user's, and every socket listening on its port is one of
// that process's (a connection not yet accepted is in no process's hands, but in its
// listener's queue). When the kernel cannot tell, the request does not go either.
class ServerProcessCheck final : public http::ConnectionCheck {
public:
    ServerProcessCheck(AudioFamily family, pid_t server) : family_(family), server_(server) {}

    // No value lets the request go; a text stops it and becomes the error. The list of listeners
    // must not be empty, since all_of holds for an empty list. A pid of 0, which kill_audio_child
    // leaves behind, is refused as well.
    std::optional<std::string> refusal(const http::ConnectionEnds& ends) const override {
        const auto socket = http::listener_socket(ends);
        const auto listeners = posix::tcp_listeners(ends.remote_port);
        const auto held = [this](const posix::ListeningSocket& listener) {
            return llm::local_llm::process_holds_socket(server_, listener.inode);
        };
        if (socket && socket->owner == ::geteuid() && server_ > 0 && listeners &&
            !listeners->empty() && std::ranges::all_of(*listeners, held)) {
            return std::nullopt;
        }
        return fmt::format(
            "the program listening on {}:{} is not the {} audio server this app started, so "
            "neither the recording nor the launch key was sent to it{}",
            ends.remote_address, ends.remote_port, family_name(family_),
            socket ? std::string() : " (" + socket.error() + ")");
    }

private:
    AudioFamily family_;
    pid_t server_;
};

// A variable that is unset, empty or names a path that cannot be found counts as no override, and
// the built-in script is used.
std::optional<fs::path> script_override(const FamilyFacts& family) {
    const char* named = std::getenv(family.script_override);
    if (named == nullptr || *named == '\0') {
        return std::nullopt;
    }
    std::error_code error;
    if (!fs::exists(named, error)) {
        return std::nullopt;
    }
    return fs::path(named);
}

bool holds_exactly(const fs::path& path, const std::string& content) {
    std::error_code error;
    // On failure file_size sets the error and returns the largest value, so both are checked. A
    // file of another length is turned down without being read.
    if (fs::file_size(path, error) != content.size() || error) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::string existing(content.size(), '\0');
    // A short read makes the stream false, so a file that shrank since its size was taken does not
    // count as equal.
    return file.read(existing.data(), static_cast<std::streamsize>(existing.size())) &&
           existing == content;
}

std::expected<fs::path, std::string> server_script(const FamilyFacts& family,
                                                   const AudioServerContext& context) {
    // An override is used where it lies; the data folder is then neither asked for nor written to.
    if (auto named = script_override(family)) {
        return *named;
    }
    auto data_dir = context.app_data_dir();
    if (!data_dir) {
        return std::unexpected(fmt::format("Failed to resolve app data dir for {}: {}",
                                           family.short_name, data_dir.error()));
    }
    const fs::path dir = *data_dir / family.runtime_dir;
    std::error_code error;
    // A folder that already exists is not an error here.
    fs::create_directories(dir, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create {} runtime dir: {}", family.short_name, error.message()));
    }
    const fs::path script = dir / family.script_name;
    // The script is written only if the file is missing or differs, so an outdated or edited copy
    // is replaced before the server starts.
    if (!holds_exactly(script, family.script())) {
        if (auto written = kv_store::write_file_atomically(script, family.script()); !written) {
            return std::unexpected(
                fmt::format("Failed to write {} server: {}", family.short_name, written.error()));
        }
    }
    return script;
}

}  // namespace

std::string_view family_name(AudioFamily family) {
    return facts(family).name;
}

// Made on the first call and kept until the process ends, so every caller in one run gets the same
// key and a new run gets another.
const std::string& sidecar_launch_key() {
    static const std::string key = random::random_hex(32);
    return key;
}

// With these defaults the wait for readiness is not cut short by a shutdown; a caller that needs
// that supplies its own shutting_down.
AudioServerContext default_audio_server_context() {
    return {.app_data_dir = [] { return core::app_data_dir(); },
            .shutting_down = [] { return false; },
            .sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

std::expected<std::string, std::string> audio_transcription_request(const AudioServerRecord& record,
                                                                    std::string_view wav) {
    const std::string_view name = family_name(record.family);
    const json body{{"model", record.model}, {"audio_base64", base64_encode(wav)}};
    const ServerProcessCheck check(record.family, record.server_pid);
    http::ClientOptions options = kClientOptions;
    // The options hold only a pointer, so the check is declared first and stays alive until the
    // exchange is over.
    options.connection_check = &check;
    auto answer =
        exchange(http::Client(options),
                 {.method = "POST",
                  .url = without_trailing_slashes(record.base_url) + "/v1/audio/transcriptions",
                  .headers = {{"Content-Type", "application/json"},
                              {std::string(kSidecarKeyHeader), record.launch_key}},
                  .body = body.dump()},
                 kMaxAnswer);
    // Only a failure without any answer is reported here. A failure marked as answered goes on to
    // the next branch, which reports it with status 0 and an empty body.
    if (!answer && !answer.error().answered) {
        return std::unexpected(
            fmt::format("{} audio transcription request failed: {}", name, answer.error().message));
    }
    if (!answer || answer->status < 200 || answer->status > 299) {
        // An unreadable body counts as empty.
        const int status = answer ? answer->status : 0;
        return std::unexpected(fmt::format("{} audio transcription request failed with HTTP {}: {}",
                                           name, http::status_text(status),
                                           answer ? answer->body : std::string()));
    }
    try {
        const json decoded = json::parse(answer->body);
        // A missing text and one that is not a string give the same error. An empty text is valid
        // and is returned as it is.
        if (!decoded.is_object() || !decoded.contains("text") || !decoded["text"].is_string()) {
            return std::unexpected(fmt::format("Failed to decode {} audio response: {}", name,
                                               "missing field `text`"));
        }
        return decoded["text"].get<std::string>();
    } catch (const json::exception& error) {
        return std::unexpected(
            fmt::format("Failed to decode {} audio response: {}", name, error.what()));
    }
}

// False covers every way to fail: no answer, a status outside 200 to 299, a body that is not the
// expected JSON, or another model. A caller cannot tell a server still starting from one running
// something else.
bool audio_health_matches(AudioFamily family, std::string_view base_url, std::string_view model,
                          std::string_view backend, std::string_view launch_key) {
    auto answer = exchange(client(family),
                           {.method = "GET",
                            .url = without_trailing_slashes(base_url) + "/health",
                            .headers = {{std::string(kSidecarKeyHeader), std::string(launch_key)}}},
                           kMaxAnswer);
    if (!answer || answer->status < 200 || answer->status > 299) {
        return false;
    }
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so fails the next check.
    const json health = json::parse(answer->body, nullptr, false);
    if (!health.is_object() || !health.contains("model") || !health["model"].is_string() ||
        health["model"].get<std::string>() != model) {
        return false;
    }
    // Higgs is started without a backend argument, so the model alone decides.
    if (family == AudioFamily::Higgs) {
        return true;
    }
    return health.contains("backend") && health["backend"].is_string() &&
           health["backend"].get<std::string>() == backend;
}

// Finds a server that is already running and can be used without a child handle. All listeners on
// the port must be this app's own sidecars, and one of them must hold the socket. If 410 and 411
// are both own and only 411 holds it, the answer is 411; if 900 also listens and is not own, there
// is none.
std::optional<pid_t> own_server_pid(const AudioServerRecord& record) {
    auto data_dir = core::app_data_dir();
    const std::string marker = data_dir ? data_dir->string() : std::string();
    const auto listeners = stt::servers::list_port_listeners(record.port);
    const auto own = [&](pid_t pid) {
        return stt::servers::is_own_sidecar_process(pid, stt::servers::process_command_line(pid),
                                                    marker);
    };
    // lsof lists only what we may see: the socket itself must be one of those processes'.
    const auto holder = std::ranges::find_if(listeners, [&](pid_t pid) {
        return llm::local_llm::port_listener_belongs_to(pid, record.port);
    });
    // The health request comes last, so the launch key is sent only after the process checks have
    // passed.
    if (listeners.empty() || !std::ranges::all_of(listeners, own) || holder == listeners.end() ||
        !audio_health_matches(record.family, record.base_url, record.model, record.backend,
                              record.launch_key)) {
        return std::nullopt;
    }
    return *holder;
}

std::expected<void, std::string> stop_stale_stt_sidecar(AudioFamily family, std::uint16_t port,
                                                        const AudioServerContext& context) {
    return stt::servers::clear_sidecar_port(port, family_name(family), context.sleep);
}

// Success means that the process was spawned, not that it answers; wait_for_audio_server_ready
// must follow. On failure the record is unchanged.
std::expected<void, std::string> start_audio_server(AudioServerRecord& record,
                                                    const AudioServerContext& context) {
    const FamilyFacts& family = facts(record.family);
    auto script = server_script(family, context);
    if (!script) {
        return std::unexpected(std::move(script.error()));
    }
    std::vector<std::string> arguments{script->string(), "--model", record.model};
    // For Gemma with port 8123 the arguments are the script, --model, the model, --backend, the
    // backend, --port and 8123; for Higgs the backend pair is left out.
    if (record.family == AudioFamily::Gemma) {
        arguments.insert(arguments.end(), {"--backend", record.backend});
    }
    arguments.insert(arguments.end(), {"--port", std::to_string(record.port)});
    // The key and the token go through the environment, so they do not show up in the process's
    // command line.
    std::vector<std::pair<std::string, std::string>> environment{
        {"PYTHONUNBUFFERED", "1"}, {"WIM_DAX_SIDECAR_KEY", record.launch_key}};
    if (record.hf_token) {
        environment.emplace_back("HF_TOKEN", *record.hf_token);
    }
    auto child = stt::servers::spawn_server_child(record.python, std::move(arguments),
                                                  std::move(environment), family.drain_label);
    if (!child) {
        return std::unexpected(
            fmt::format("Failed to start {} audio sidecar: {}", family.name, child.error()));
    }
    record.child = std::move(*child);
    // ServerProcessCheck compares listeners with this pid, so it is set together with the child.
    record.server_pid = record.child->process.pid();
    return {};
}

// Works in two ways. With a child in the record, only that child may hold the port, and its early
// exit ends the wait. Without one, it looks for a server that is already running and takes over
// its pid. Shutdown is checked at the start of each round, so it is noticed after the current
// checks and pause.
std::expected<void, std::string> wait_for_audio_server_ready(AudioServerRecord& record,
                                                             const AudioServerContext& context) {
    const std::string_view name = family_name(record.family);
    for (int round = 0; round < kReadyRounds; ++round) {
        if (context.shutting_down()) {
            return std::unexpected(
                fmt::format("{} audio sidecar startup aborted: the app is shutting down.", name));
        }
        if (record.child) {
            // Asked in this order, a listener our child opens meanwhile is never taken for
            // another program's.
            const bool listening = llm::local_llm::port_has_listener(record.port);
            // If the child holds the port but its health does not match yet, it is still loading
            // and the wait goes on. If something else was already listening, waiting cannot help
            // and the start fails at once. If nobody listens, only the child's exit is checked.
            if (llm::local_llm::port_listener_belongs_to(record.child->process.pid(),
                                                         record.port)) {
                if (audio_health_matches(record.family, record.base_url, record.model,
                                         record.backend, record.launch_key)) {
                    return {};
                }
            } else if (listening) {
                return std::unexpected(fmt::format(
                    "Port {} of the {} audio sidecar is held by another program, so it is not "
                    "used.",
                    record.port, name));
            }
            auto ended = record.child->process.try_wait();
            if (!ended) {
                return std::unexpected(std::move(ended.error()));
            }
            // A child that has ended will not become ready, so the end of its error output is
            // returned now instead of after the full wait.
            if (*ended) {
                return std::unexpected(fmt::format(
                    "{} audio sidecar exited with {}. Stderr: {}", name, (*ended)->text(),
                    process::stderr_tail_after_exit(record.child->stderr_tail, kStderrChars)));
            }
        } else if (const auto server = own_server_pid(record)) {
            // Without this pid the connection check would refuse each transcription request to the
            // server just found.
            record.server_pid = *server;
            return {};
        }
        context.sleep(kReadyPause);
    }
    return std::unexpected(
        fmt::format("{} audio sidecar did not become ready within 300 seconds.", name));
}

// The port is cleared first so that an old server cannot hold it against the new one. If the wait
// fails, the child stays in the record, and kill_audio_child is what ends it.
std::expected<void, std::string> launch_audio_server(AudioServerRecord& record,
                                                     const AudioServerContext& context) {
    if (auto cleared = stop_stale_stt_sidecar(record.family, record.port, context); !cleared) {
        return cleared;
    }
    if (auto started = start_audio_server(record, context); !started) {
        return started;
    }
    return wait_for_audio_server_ready(record, context);
}

// Ends only a server this record started; one that was found running has no child and is left
// alone. The pid is cleared because the system may give the number to another process once the
// child is reaped. A second call does nothing.
void kill_audio_child(AudioServerRecord& record) {
    if (record.child) {
        record.child->process.kill_and_reap();
        record.child.reset();
        record.server_pid = 0;
    }
}

}  // namespace wim_dax::stt::servers
