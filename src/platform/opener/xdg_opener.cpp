/*
 * Opens addresses and paths by running xdg-open as a child and waiting a limited time for its exit
 * status. Revealing a file tries the file manager on the session bus first and runs xdg-open on
 * the parent folder only when that fails. The calls block their thread while they wait.
 */
#include "platform/opener/xdg_opener.h"

#include <sys/wait.h>

#include <fmt/core.h>

#include "platform/opener/file_manager_reveal.h"
#include "platform/process/child_spawn.h"

namespace wim_dax::opener {
namespace {

std::expected<void, std::string> run_xdg_open(const std::string& target) {
    auto pid = process::spawn_child(
        {.program = "xdg-open", .argv = {"xdg-open", target}, .stderr_label = "xdg-open"});
    if (!pid) {
        return std::unexpected(fmt::format("xdg-open could not be started: {}", pid.error()));
    }
    const auto status = process::wait_for_exit(*pid, XdgOpener::kStatusWait);
    // No status within the wait counts as success. The child still has to be reaped once it ends,
    // or it would stay behind as a zombie.
    if (!status) {
        process::reap_later(*pid);
        return {};
    }
    // The exit code means something only after a normal exit; a child killed by a signal falls
    // through to the error.
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
        return {};
    }
    return std::unexpected(
        fmt::format("xdg-open failed with {}", process::wait_status_text(*status)));
}

}  // namespace

std::expected<void, std::string> XdgOpener::open_url(std::string_view url) {
    return run_xdg_open(std::string(url));
}

std::expected<void, std::string> XdgOpener::open_path(const std::filesystem::path& path) {
    return run_xdg_open(path.string());
}

// For "/data/report.pdf" the fallback opens "/data", without selecting the file. An error is
// returned only when both ways failed, and it then carries both reasons.
std::expected<void, std::string> XdgOpener::reveal_path(const std::filesystem::path& path) {
    const auto shown = show_in_file_manager(path);
    if (shown) {
        return {};
    }
    // Without a file manager on the bus, the containing folder is opened instead.
    const auto opened = run_xdg_open(path.parent_path().string());
    if (opened) {
        return {};
    }
    return std::unexpected(
        fmt::format("the file manager could not show {} ({}), and its folder "
                    "could not be opened ({})",
                    path.string(), shown.error(), opened.error()));
}

}  // namespace wim_dax::opener
