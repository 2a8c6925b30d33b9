#include "actions/text_output/external_script_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "platform/posix/file_trust.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/text/trim.h"

namespace wim_dax::actions::text_output {

namespace {

std::expected<std::string, std::string> canonical_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return std::unexpected(fmt::format("External script path is not accessible: {}",
                                           "file name contained an unexpected NUL byte"));
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::unexpected(
            fmt::format("External script path is not accessible: {}", posix::os_error_text(errno)));
    }
    return std::string(resolved.get());
}

// Where the system installs what it ships (the file system hierarchy's trees for programs and
// their libraries, and the package stores): a program or script there is none the user wrote.
constexpr std::string_view kSystemTrees[] = {"/usr",   "/bin",    "/sbin", "/lib", "/lib32",
                                             "/lib64", "/libx32", "/opt",  "/etc", "/boot",
                                             "/snap",  "/nix",    "/gnu"};

bool in_system_tree(std::string_view canonical) {
    return std::ranges::any_of(kSystemTrees, [canonical](std::string_view tree) {
        return canonical.starts_with(tree) &&
               (canonical.size() == tree.size() || canonical[tree.size()] == '/');
    });
}

// Whether the file begins with "#!": a script, whose interpreter runs the file and hands the
// text to it, where a compiled program may be one that runs its input.
std::expected<bool, std::string> starts_with_interpreter_line(const std::string& canonical) {
    const posix::UniqueFd file(
        ::open(canonical.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        return std::unexpected(
            fmt::format("Failed to inspect external script path: {}", posix::os_error_text(errno)));
    }
    char head[2] = {};
    ssize_t got = 0;
    do {
        got = ::read(file.get(), head, sizeof head);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::unexpected(
            fmt::format("Failed to inspect external script path: {}", posix::os_error_text(errno)));
    }
    return got == 2 && head[0] == '#' && head[1] == '!';
}

}  // namespace

std::expected<std::string, std::string> validate_external_script_path(std::string_view path) {
    const std::string trimmed(text::trim_ascii(path));
    if (trimmed.empty())
        return std::unexpected("External script path is empty.");
    if (trimmed.front() != '/')
        return std::unexpected("External script path must be absolute.");
    auto canonical = canonical_path(trimmed);
    if (!canonical)
        return canonical;
    struct stat status {};
    if (::stat(canonical->c_str(), &status) != 0) {
        return std::unexpected(
            fmt::format("Failed to inspect external script path: {}", posix::os_error_text(errno)));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected("External script path must point to a file.");
    }
    if ((status.st_mode & 0111) == 0) {
        return std::unexpected("External script file must be executable.");
    }
    if (posix::writable_by_group_or_others(status)) {
        return std::unexpected(
            "External script file must not be writable by other users, since it receives "
            "every dictation.");
    }
    if (!posix::owned_by_user_or_root(status)) {
        return std::unexpected(
            "External script file must belong to you or to the system administrator, since it "
            "receives every dictation.");
    }
    // Only a "#!" script outside the system's trees serves: every program the system ships,
    // and every compiled one, may be one that runs the dictation arriving on its input.
    const auto script = starts_with_interpreter_line(*canonical);
    if (!script)
        return std::unexpected(script.error());
    if (!*script || in_system_tree(*canonical)) {
        return std::unexpected(fmt::format(
            "External script must be a script of your own, not the program '{}': it would run "
            "the dictated text as commands.",
            std::filesystem::path(*canonical).filename().string()));
    }
    return canonical;
}

}  // namespace wim_dax::actions::text_output
