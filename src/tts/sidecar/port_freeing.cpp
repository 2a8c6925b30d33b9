/*
 * Clears a port by walking the pids that listen on it: each is skipped, judged by its user,
 * command line and working folder, and then either stopped or reported as a refusal. The walk ends
 * at the first refusal or failed signal, so orphans stopped earlier in the list stay stopped. Once
 * the walk is through, the port is polled until nobody listens, because a signalled process may
 * let go of it a little later.
 */
#include "tts/sidecar/port_freeing.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "core/storage/storage_paths.h"
#include "models/program_output.h"
#include "platform/log/log.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::sidecar";
constexpr int kLooks = 10;
constexpr auto kLookPause = std::chrono::milliseconds(150);

// Resolves links and dots so that two spellings of one folder compare equal; weakly_canonical also
// accepts a path whose last parts do not exist. On an error the path is only tidied lexically.
fs::path normalised(const fs::path& path) {
    std::error_code error;
    auto canonical = fs::weakly_canonical(path, error);
    return (error ? path : canonical).lexically_normal();
}

// Compares whole path components, not characters: /data/app holds /data/app/tts but not
// /data/app2. A trailing slash on the directory leaves an empty last component, which the second
// test lets pass.
bool lies_in(const fs::path& path, const fs::path& dir) {
    const auto inner = normalised(path);
    const auto outer = normalised(dir);
    auto [outer_end, inner_end] = std::ranges::mismatch(outer, inner);
    return outer_end == outer.end() || (std::next(outer_end) == outer.end() && outer_end->empty());
}

bool listens(std::uint16_t port, pid_t pid) {
    const auto pids = stt::servers::list_port_listeners(port);
    return std::ranges::find(pids, pid) != pids.end();
}

std::expected<void, std::string> signal_pid(std::string_view signal, pid_t pid,
                                            std::string_view verb) {
    const auto ran = models::run_program({"kill", std::string(signal), std::to_string(pid)});
    if (!ran) {
        return std::unexpected(fmt::format("Failed to {} sidecar process {}: {}", verb, pid,
                                           "the kill program could not be started"));
    }
    if (ran->exit_status != 0) {
        return std::unexpected(fmt::format("Failed to {} sidecar process {}.", verb, pid));
    }
    return {};
}

// TERM, up to ten looks at the port 150 ms apart, then KILL.
std::expected<void, std::string> stop_orphan(std::uint16_t port, pid_t pid,
                                             const stt::servers::Sleeper& sleep) {
    log::info(kLogTarget, "Stopping orphaned Wim Dax sidecar on port {} (pid {})", port, pid);
    if (auto stopped = signal_pid("-TERM", pid, "stop"); !stopped) {
        return stopped;
    }
    // Each look that still finds the pid is followed by a pause, so KILL goes out after about 1.5
    // s (10 × 150 ms).
    for (int look = 0; look < kLooks; ++look) {
        if (!listens(port, pid)) {
            return {};
        }
        sleep(kLookPause);
    }
    return signal_pid("-KILL", pid, "force-stop");
}

}  // namespace

OwnServerRule own_server_rule(std::optional<fs::path> runtime_root) {
    auto dir = core::app_data_dir();
    // An unresolved data directory becomes an empty path, which is_own_listener must test for: an
    // empty string is found in any command line and would make every listener of this user ours.
    return OwnServerRule{dir ? *dir : fs::path(), std::move(runtime_root)};
}

bool is_own_listener(pid_t pid, const std::optional<std::string>& command_line,
                     const OwnServerRule& rule) {
    if (stt::servers::process_user_id(pid) != getuid()) {
        return false;
    }
    const std::string data_dir = rule.data_dir.string();
    if (command_line && !data_dir.empty() && command_line->find(data_dir) != std::string::npos) {
        return true;
    }
    const auto cwd = stt::servers::process_working_dir(pid);
    if (!cwd) {
        return false;
    }
    // The runtime root must be the working folder itself, while the data directory may be any
    // parent of it.
    return (!data_dir.empty() && lies_in(*cwd, rule.data_dir)) ||
           (rule.runtime_root && normalised(*cwd) == normalised(*rule.runtime_root));
}

std::expected<void, std::string> free_port_of_orphans(std::uint16_t port, std::optional<pid_t> skip,
                                                      const OwnServerRule& rule,
                                                      const stt::servers::Sleeper& sleep) {
    for (const pid_t pid : stt::servers::list_port_listeners(port)) {
        if (pid == skip) {
            continue;
        }
        const auto command_line = stt::servers::process_command_line(pid);
        if (!command_line) {
            // No command line can simply mean that the process ended after the listing, so the
            // port is asked again; only a pid that still listens is an error.
            if (listens(port, pid)) {
                return std::unexpected(fmt::format(
                    "Port {} is in use by another process (pid {}) that Wim Dax cannot identify. "
                    "Free the port or quit that process, then try again.",
                    port, pid));
            }
            continue;
        }
        if (!is_own_listener(pid, command_line, rule)) {
            return std::unexpected(fmt::format(
                "Port {} is in use by another application (pid {}: {}). Wim Dax needs this port "
                "for its speech runtime — quit that application and try again.",
                port, pid, stt::servers::shown_command(command_line)));
        }
        if (auto stopped = stop_orphan(port, pid, sleep); !stopped) {
            return stopped;
        }
    }
    std::vector<pid_t> left;
    // Eleven looks with ten pauses between them; the last look is not followed by a pause.
    for (int check = 0; check <= kLooks; ++check) {
        left = stt::servers::list_port_listeners(port);
        if (left.empty()) {
            return {};
        }
        if (check < kLooks) {
            sleep(kLookPause);
        }
    }
    return std::unexpected(
        fmt::format("Port {} is still in use by process(es): {}", port, fmt::join(left, ", ")));
}

}  // namespace wim_dax::tts::sidecar
