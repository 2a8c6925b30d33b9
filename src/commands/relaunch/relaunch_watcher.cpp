#include "commands/relaunch/relaunch_watcher.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include <fmt/core.h>

#include "platform/autostart/xdg_autostart.h"
#include "platform/log/log.h"
#include "platform/process/child_spawn.h"
#include "platform/text/utf8.h"

namespace wim_dax::commands::relaunch {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::commands::relaunch";

constexpr std::string_view kScript =
    "\n"
    "original_pid=\"$1\"\n"
    "app_path=\"$2\"\n"
    "attempts=0\n"
    "\n"
    "while kill -0 \"$original_pid\" 2>/dev/null && [ \"$attempts\" -lt 1200 ]; do\n"
    "  sleep 0.5\n"
    "  attempts=$((attempts + 1))\n"
    "done\n"
    "\n"
    "if ! kill -0 \"$original_pid\" 2>/dev/null; then\n"
    "  sleep 1.5\n"
    "  exec \"$app_path\"\n"
    "fi\n";

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace

std::expected<RelaunchTarget, std::string> current_relaunch_target() {
    auto executable = autostart::running_executable_path();
    if (!executable) {
        return std::unexpected("Failed to locate current app: " + executable.error());
    }
    return RelaunchTarget{
        .pid = ::getpid(),
        .executable = relaunch_app_path(*executable, environment_value("APPIMAGE"))};
}

std::filesystem::path relaunch_app_path(const std::filesystem::path& executable,
                                        const std::optional<std::string>& appimage) {
    std::error_code error;
    if (appimage && !appimage->empty() && std::filesystem::is_regular_file(*appimage, error)) {
        return *appimage;
    }
    return executable;
}

std::string_view relaunch_watcher_script() {
    return kScript;
}

std::vector<std::string> relaunch_watcher_argv(pid_t pid, const std::filesystem::path& app_path) {
    return {"/bin/sh",
            "-c",
            std::string(kScript),
            "wim-dax-permission-relaunch",
            std::to_string(pid),
            app_path.string()};
}

std::expected<void, std::string> start_relaunch_watcher(std::string_view reason,
                                                        const RelaunchTarget& target) {
    auto pid = process::spawn_child({.program = "/bin/sh",
                                     .argv = relaunch_watcher_argv(target.pid, target.executable),
                                     .working_dir = "/",
                                     .new_session = true});
    if (!pid) {
        return std::unexpected("Failed to prepare app relaunch: " + pid.error());
    }
    process::reap_later(*pid);
    log::info(kLogTarget, "Prepared macOS permission relaunch watcher for {} using {}", reason,
              text::utf8_lossy(target.executable.string()));
    return {};
}

}  // namespace wim_dax::commands::relaunch
