#pragma once

// The relaunch watcher: a detached shell that waits for the application's process to end and
// then starts the application again, so that a permission granted in the system's settings
// takes effect. The process id and the application path reach the script only as positional
// parameters; nothing a page sends is put into it.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::commands::relaunch {

// The process to wait for and the program it runs.
struct RelaunchTarget {
    pid_t pid = 0;
    std::filesystem::path executable;
};

// This process: its id and the running executable; "Failed to locate current app: {error}".
std::expected<RelaunchTarget, std::string> current_relaunch_target();

// `$APPIMAGE` when it names a file (the image the program runs from), else `executable`.
std::filesystem::path relaunch_app_path(const std::filesystem::path& executable,
                                        const std::optional<std::string>& appimage);

// The script `/bin/sh -c` runs: it checks every 0.5 s, at most 1200 times, whether `$1` still
// exists, and once it has ended waits 1.5 s and executes `$2`.
std::string_view relaunch_watcher_script();

// "/bin/sh", "-c", the script, "wim-dax-permission-relaunch", the process id, the path.
std::vector<std::string> relaunch_watcher_argv(pid_t pid, const std::filesystem::path& app_path);

// Starts the watcher in a session of its own, in "/", with its standard streams on the null
// device, and leaves it running; "Failed to prepare app relaunch: {error}". The reason only
// reaches the log line.
std::expected<void, std::string> start_relaunch_watcher(std::string_view reason,
                                                        const RelaunchTarget& target);

}  // namespace wim_dax::commands::relaunch
