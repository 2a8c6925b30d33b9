#include "platform/front_app/accessibility_front_app.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string_view>

#include "platform/process/process_tree.h"

namespace wim_dax::platform::front_app {
namespace {

namespace fs = std::filesystem;

// The file name of the process's program; empty when it cannot be read.
std::string program_name(pid_t pid) {
    std::error_code error;
    const auto program = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
    return error ? std::string() : program.filename().string();
}

// The web views run in WebKit's processes of their own, started by this one; other programs
// it started are applications of their own.
bool is_own_web_process(pid_t pid, std::string_view program) {
    return program.starts_with("WebKit") && process::descends_from(pid, ::getpid());
}

}  // namespace

std::expected<FrontWindow, std::string> AccessibilityFrontApp::front_window() {
    auto focused = accessibility_->read_desktop_focused_element();
    if (!focused)
        return std::unexpected("The front application cannot be read: " + focused.error());
    const auto pid = *focused ? (*focused)->process_id() : std::nullopt;
    if (!pid)
        return std::unexpected(std::string(kNullResponse));
    const std::string name = program_name(*pid);
    if (*pid == ::getpid() || is_own_web_process(*pid, name))
        return FrontWindow{std::string(kOwnBundleId), std::string(kOwnAppName), pid};
    if (name.empty())
        return std::unexpected(std::string(kEmptyBundleId));
    return FrontWindow{name, name, pid};
}

std::expected<std::optional<pid_t>, std::string> AccessibilityFrontApp::pid_of_class(
    std::string_view program) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (failed != std::errc() || end != name.data() + name.size())
            continue;
        if (program_name(pid) == program)
            return pid;
    }
    return std::nullopt;
}

}  // namespace wim_dax::platform::front_app
