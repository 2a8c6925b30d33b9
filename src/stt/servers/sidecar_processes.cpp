/*
 * Finds out which processes listen on a sidecar port, stops those that are our own, and looks for
 * a Python 3.11 interpreter. The facts come from ps, lsof and /proc, and a fact that cannot be
 * read comes back as an empty result. clear_sidecar_port ties the first part together: it lists
 * the listeners, identifies each by command line and user, asks ours to end, waits, and finally
 * kills what remains.
 */
#include "stt/servers/sidecar_processes.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/program_output.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::stt::servers {
namespace {

// Together with the pause below, a process gets about 2 seconds (20 times 100 ms) to end before it
// is killed.
constexpr int kStopRounds = 20;
constexpr auto kStopPause = std::chrono::milliseconds(100);
constexpr std::size_t kShownCommandChars = 120;

// The plus sign is removed by hand because from_chars does not accept one: "+12" gives 12. Zero
// and negative numbers are refused, since kill would take them as process groups; "12a" and empty
// text fail too.
std::optional<pid_t> parse_pid(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

std::string trimmed(std::string_view text) {
    return std::string(text::trim_ascii(text));
}

// Empty when the data directory is unknown; is_known_sidecar_command then skips the marker test.
std::string application_marker() {
    auto dir = core::app_data_dir();
    return dir ? dir->string() : std::string();
}

}  // namespace

std::string shown_command(const std::optional<std::string>& command_line) {
    if (!command_line) {
        return "unknown process";
    }
    const std::string_view shown = text::utf8_first_chars(*command_line, kShownCommandChars);
    // Sizes are compared in bytes, so the ellipsis appears only when characters were really cut
    // off.
    return shown.size() == command_line->size() ? *command_line : std::string(shown) + "…";
}

namespace {

// Returns true when the signal was sent; `result` is written only on failure, for the caller to
// return as it is.
bool run_kill(std::string_view signal, pid_t pid, std::string_view family,
              std::expected<void, std::string>& result) {
    const auto ran = models::run_program({"kill", std::string(signal), std::to_string(pid)});
    if (!ran) {
        result = std::unexpected(fmt::format("Failed to stop {} sidecar process {}: {}", family,
                                             pid, "the kill program could not be started"));
        return false;
    }
    if (ran->exit_status != 0) {
        result = std::unexpected(
            fmt::format("Failed to stop existing {} sidecar process {}.", family, pid));
        return false;
    }
    return true;
}

bool listens(std::uint16_t port, pid_t pid) {
    const auto pids = list_port_listeners(port);
    return std::ranges::find(pids, pid) != pids.end();
}

}  // namespace

std::optional<std::string> process_command_line(pid_t pid) {
    // "command=" with an empty title makes ps leave out its header line, so the output is the
    // command alone.
    const auto ran = models::run_program({"ps", "-o", "command=", "-p", std::to_string(pid)});
    if (!ran || ran->exit_status != 0) {
        return std::nullopt;
    }
    std::string line = trimmed(ran->standard_output);
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

std::optional<uid_t> process_user_id(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Uid:")) {
            // The line lists several ids and the first is the real user id: "Uid: 1000 1001 1001
            // 1001" gives 1000.
            std::istringstream fields(line.substr(4));
            uid_t uid = 0;
            if (fields >> uid) {
                return uid;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> process_working_dir(pid_t pid) {
    std::error_code error;
    auto dir = std::filesystem::read_symlink(fmt::format("/proc/{}/cwd", pid), error);
    if (error) {
        return std::nullopt;
    }
    return dir;
}

// Matches both "-m runtime.app" and "-mruntime.app", and only as whole words, so "-m runtime.app2"
// does not count. The line is split at white space without regard to quotes.
bool has_module_arg(std::string_view command_line, std::string_view module) {
    std::istringstream tokens{std::string(command_line)};
    std::string token;
    while (tokens >> token) {
        if (token == "-m") {
            if (!(tokens >> token)) {
                return false;
            }
            if (token == module) {
                return true;
            }
        } else if (token.size() > 2 && token.starts_with("-m") && token.substr(2) == module) {
            return true;
        }
    }
    return false;
}

bool is_known_sidecar_command(std::string_view command_line, std::string_view marker) {
    const auto contains = [&](std::string_view part) {
        return command_line.find(part) != std::string_view::npos;
    };
    // The blank test matters: an empty marker is found in every text and would make any process
    // look like ours.
    if (!trimmed(marker).empty() && contains(marker)) {
        return true;
    }
    return has_module_arg(command_line, "runtime.app") ||
           has_module_arg(command_line, "mlx_audio.server") || contains("gemma4_stt_server.py") ||
           contains("higgs_stt_server.py");
}

// All three must hold: a readable command line, a known command and the current user. An unknown
// user id compares unequal to getuid(), so a doubtful process is never signalled.
bool is_own_sidecar_process(pid_t pid, const std::optional<std::string>& command_line,
                            std::string_view marker) {
    return command_line && is_known_sidecar_command(*command_line, marker) &&
           process_user_id(pid) == getuid();
}

std::vector<pid_t> parse_listener_pids(std::string_view lsof_output) {
    std::vector<pid_t> pids;
    std::istringstream lines{std::string(lsof_output)};
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto pid = parse_pid(trimmed(line))) {
            pids.push_back(*pid);
        }
    }
    return pids;
}

std::vector<pid_t> list_port_listeners(std::uint16_t port) {
    const auto ran =
        models::run_program({"lsof", "-t", "-nP", fmt::format("-iTCP:{}", port), "-sTCP:LISTEN"});
    // The exit status is not examined, because lsof also reports failure when it simply finds no
    // listener.
    if (!ran) {
        return {};
    }
    return parse_listener_pids(ran->standard_output);
}

std::expected<void, std::string> clear_sidecar_port(std::uint16_t port, std::string_view family,
                                                    const Sleeper& sleep) {
    const std::string marker = application_marker();
    for (const pid_t pid : list_port_listeners(port)) {
        const auto command_line = process_command_line(pid);
        if (is_own_sidecar_process(pid, command_line, marker)) {
            std::expected<void, std::string> result;
            if (!run_kill("-TERM", pid, family, result)) {
                // Asked again because a listener may have gone since the list was made; only one
                // that still holds the port is reported as another application.
                return result;
            }
        } else if (listens(port, pid)) {
            return std::unexpected(fmt::format(
                "Port {} is in use by another application (pid {}: {}). Quit that application "
                "and try loading the {} model again.",
                port, pid, shown_command(command_line), family));
        }
    }
    // The port is looked at before each pause, so a free port returns at once without sleeping.
    for (int round = 0; round < kStopRounds; ++round) {
        if (list_port_listeners(port).empty()) {
            return {};
        }
        sleep(kStopPause);
    }
    // Listed and identified afresh, since the port may by now belong to a different process, which
    // must not be killed.
    for (const pid_t pid : list_port_listeners(port)) {
        if (is_own_sidecar_process(pid, process_command_line(pid), marker)) {
            (void)models::run_program({"kill", "-KILL", std::to_string(pid)});
        }
    }
    return {};
}

bool probe_python_version(const std::filesystem::path& interpreter) {
    // The interpreter answers through its exit status: any 3.11 release gives 0, while 3.10 or
    // 3.12 gives 1.
    const auto ran = models::run_program(
        {interpreter.string(), "-c",
         "import sys; raise SystemExit(0 if sys.version_info[:2] == (3, 11) else 1)"});
    return ran && ran->exit_status == 0;
}

std::optional<std::filesystem::path> python_from_env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    const auto chosen = trimmed(value);
    // A value that is not a working Python 3.11 counts as unset, so find_mlx_audio_python goes on
    // to its own list.
    if (chosen.empty() || !probe_python_version(chosen)) {
        return std::nullopt;
    }
    return std::filesystem::path(chosen);
}

std::optional<std::filesystem::path> find_mlx_audio_python() {
    if (auto chosen = python_from_env_var("WIM_DAX_MLX_AUDIO_PYTHON")) {
        return chosen;
    }
    // Tried in order and the first 3.11 wins; the bare names come last, and "python3" passes only
    // if it is that version.
    for (const char* place :
         {"/opt/homebrew/bin/python3.11", "/opt/homebrew/opt/python@3.11/bin/python3.11",
          "/usr/local/bin/python3.11", "python3.11", "python3", "python"}) {
        if (probe_python_version(place)) {
            return place;
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::stt::servers
