#include "actions/text_output/external_script.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "actions/text_output/clipboard_restore.h"
#include "actions/text_output/external_script_path.h"
#include "platform/log/log.h"
#include "platform/posix/memory_file.h"
#include "platform/posix/system_error.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

extern char** environ;

namespace wim_dax::actions::text_output {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// One of the script's two output files, removed when the object goes.
class LogFile {
public:
    LogFile(std::string stream) : stream_(std::move(stream)) {
        path_ = std::filesystem::temp_directory_path() /
                fmt::format("wim-dax-external-script-{}-{}.log", random::uuid_v4(), stream_);
    }
    ~LogFile() { remove(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Creates the file for this user alone; fails when it exists already.
    std::expected<void, std::string> create() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return std::unexpected(posix::os_error_text(errno));
        created_ = true;
        return {};
    }
    int fd() const { return fd_; }

    // At most the output limit, invalid UTF-8 repaired, marked when cut; empty on failure.
    std::string read() const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        std::string bytes(kExternalScriptOutputLimit + 1, '\0');
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ::close(fd);
                return {};
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        ::close(fd);
        const bool cut = filled > kExternalScriptOutputLimit;
        bytes.resize(std::min(filled, kExternalScriptOutputLimit));
        std::string text = text::utf8_lossy(bytes);
        if (cut)
            text += " ... [truncated]";
        return text;
    }

    void remove() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (!created_)
            return;
        created_ = false;
        if (::unlink(path_.c_str()) != 0) {
            log::warn(kClipboardLog, "Failed to remove external script {} file '{}': {}", stream_,
                      path_.string(), posix::os_error_text(errno));
        }
    }

private:
    std::string stream_;
    std::filesystem::path path_;
    int fd_ = -1;
    bool created_ = false;
};

std::string trimmed(const LogFile& file) {
    return std::string(text::trim_ascii(file.read()));
}

// The script gets the text on standard input alone: an argument is readable by every local
// user in /proc. It leads a process group of its own, so a time-out ends whatever it started;
// it holds none of our descriptors.
std::expected<pid_t, std::string> start(const std::string& script, int input, const LogFile& out,
                                        const LogFile& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd(), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string program = script;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, script.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return std::unexpected(fmt::format("Failed to execute external script '{}': {}", script,
                                           posix::os_error_text(error)));
    }
    return pid;
}

// Waits while the child runs, at most the time-out: its wait status, or none on time-out.
std::expected<std::optional<int>, std::string> wait_at_most(pid_t pid) {
    const auto started = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR) {
            return std::unexpected(fmt::format("Failed while waiting for external script: {}",
                                               posix::os_error_text(errno)));
        }
        if (Clock::now() - started >= kExternalScriptTimeout)
            return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The script and everything left in its process group.
void kill_and_reap(pid_t pid) {
    (void)::kill(-pid, SIGKILL);
    (void)::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::expected<void, std::string> paste_via_external_script(std::string_view payload,
                                                           std::string_view script_path) {
    auto script = validate_external_script_path(script_path);
    if (!script)
        return std::unexpected(script.error());
    log::info(kClipboardLog, "Pasting via external script: {}", *script);

    LogFile out("stdout");
    LogFile err("stderr");
    if (auto created = out.create(); !created)
        return std::unexpected("Failed to create external script stdout file: " + created.error());
    if (auto created = err.create(); !created)
        return std::unexpected("Failed to create external script stderr file: " + created.error());

    auto input = posix::memory_file("wim-dax-external-script-input", payload);
    if (!input)
        return std::unexpected("Failed to prepare the text for the external script: " +
                               input.error());
    auto pid = start(*script, input->get(), out, err);
    input->reset();
    if (!pid)
        return std::unexpected(pid.error());
    auto status = wait_at_most(*pid);
    if (!status) {
        kill_and_reap(*pid);
        return std::unexpected(status.error());
    }
    if (!*status) {
        kill_and_reap(*pid);
        return std::unexpected(
            fmt::format("External script '{}' timed out after {} seconds. stderr: {}, stdout: {}",
                        *script, kExternalScriptTimeout.count(), trimmed(err), trimmed(out)));
    }
    const int wait_status = **status;
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
        return {};
    const std::string code =
        WIFEXITED(wait_status) ? std::to_string(WEXITSTATUS(wait_status)) : "None";
    return std::unexpected(
        fmt::format("External script '{}' failed with exit code {}. stderr: {}, stdout: {}",
                    *script, code, trimmed(err), trimmed(out)));
}

}  // namespace wim_dax::actions::text_output
