#include "platform/process_control/process_control.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace wim_dax::process_control {
namespace {

std::atomic<bool> g_restart_requested{false};

// The arguments this process was started with, as the kernel keeps them.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::string current;
    for (const char c : text) {
        if (c == '\0') {
            arguments.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    return arguments;
}

// The executable's path; after an update put a new file there, the link names the old one as
// "(deleted)", and the new one is what must run.
std::string executable_path() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return error ? std::string("/proc/self/exe") : path;
}

}  // namespace

std::expected<void, std::string> ShellProcessControl::restart() {
    g_restart_requested.store(true, std::memory_order_release);
    request_exit_(0);
    return {};
}

std::expected<void, std::string> exec_if_restarting() {
    if (!g_restart_requested.load(std::memory_order_acquire)) {
        return {};
    }
    auto arguments = own_arguments();
    if (arguments.empty()) {
        return std::unexpected(std::string("The arguments of this process cannot be read."));
    }
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(executable_path().c_str(), argv.data());
    return std::unexpected(
        "The application could not start again: " + std::string(std::strerror(errno)) + ".");
}

}  // namespace wim_dax::process_control
