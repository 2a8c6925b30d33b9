#include "platform/opener/xdg_opener.h"

#include <sys/wait.h>

#include <fmt/core.h>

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
    if (!status) {
        process::reap_later(*pid);
        return {};
    }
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

std::expected<void, std::string> XdgOpener::reveal_path(const std::filesystem::path& path) {
    return HeadlessOpener().reveal_path(path);
}

}  // namespace wim_dax::opener
