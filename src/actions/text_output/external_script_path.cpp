#include "actions/text_output/external_script_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "platform/posix/system_error.h"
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

// Programs that would run the text they are given as commands, or start another program named
// by it: the dictation arrives on standard input, so any of these would execute what was said.
bool runs_its_input(std::string_view name) {
    static constexpr std::string_view kExact[] = {
        "env",  "sh",     "bash",    "dash",    "zsh",         "fish",          "ksh",    "mksh",
        "csh",  "tcsh",   "busybox", "awk",     "gawk",        "mawk",          "xargs",  "sudo",
        "su",   "doas",   "pkexec",  "runuser", "setpriv",     "nohup",         "setsid", "timeout",
        "nice", "ionice", "stdbuf",  "chroot",  "systemd-run", "flatpak-spawn", "expect", "tclsh",
        "wish"};
    static constexpr std::string_view kFamilies[] = {"python", "pypy", "perl", "ruby", "node",
                                                     "php",    "lua",  "deno", "bun",  "Rscript"};
    if (std::ranges::find(kExact, name) != std::end(kExact)) {
        return true;
    }
    return std::ranges::any_of(
        kFamilies, [name](std::string_view family) { return name.starts_with(family); });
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
    if ((status.st_mode & S_IWOTH) != 0) {
        return std::unexpected(
            "External script file must not be writable by other users, since it receives "
            "every dictation.");
    }
    if (status.st_uid != ::geteuid() && status.st_uid != 0) {
        return std::unexpected(
            "External script file must belong to you or to the system administrator, since it "
            "receives every dictation.");
    }
    const std::string name = std::filesystem::path(*canonical).filename().string();
    if (runs_its_input(name)) {
        return std::unexpected(fmt::format(
            "External script must be a script of your own, not the program '{}': it would run "
            "the dictated text as commands.",
            name));
    }
    return canonical;
}

}  // namespace wim_dax::actions::text_output
