/*
 * Runs a speech program as a child process and gathers what its caller needs to judge the run:
 * exit status, stop or timeout flags and the tails of both output streams. One polling loop
 * watches the child, and each way out of it leaves the child ended or killed. The remaining
 * helpers turn the result into a message, keep the finished audio and clear the working folder.
 */
#include "tts/engines/engine_child.h"

#include <sys/wait.h>

#include <thread>

#include "platform/posix/private_file.h"
#include "platform/process/stderr_drain.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/servers/server_child.h"
#include "tts/temp_audio.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Enough for every message that quotes a program's output.
constexpr std::size_t kKeptChars = 64 * 1024;
// Bounds how late a stop, a time limit or the child's own end is noticed.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

std::expected<EngineRun, std::string> run_engine_child(const EngineCommand& command,
                                                       const std::atomic<bool>& stop) {
    auto child =
        stt::servers::spawn_captured_child(command.program, command.arguments, command.environment,
                                           command.label, command.working_dir);
    if (!child) {
        return std::unexpected(std::move(child.error()));
    }
    const auto started = std::chrono::steady_clock::now();
    EngineRun run;
    while (true) {
        // Asked before the stop flag and the limit, so a child that has already ended reports its
        // real status even if a stop arrived meanwhile.
        auto ended = child->process.try_wait();
        if (!ended) {
            // A child that can no longer be watched is killed first, so it is not left running
            // behind the error.
            child->process.kill_and_reap();
            return std::unexpected(std::move(ended.error()));
        }
        if (*ended) {
            run.status = **ended;
            break;
        }
        if (stop.load()) {
            child->process.kill_and_reap();
            // A stopped run carries no output, as the tails are read only below.
            return EngineRun{.stopped = true};
        }
        // Checked once per poll: a limit of 50 ms is noticed at about 60 ms. After a timeout
        // `status` keeps its default value, so callers must look at `timed_out` before is_success.
        if (command.time_limit.count() > 0 &&
            std::chrono::steady_clock::now() - started >= command.time_limit) {
            child->process.kill_and_reap();
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    run.output = process::stderr_tail_after_exit(child->stdout_tail, kKeptChars);
    run.errors = process::stderr_tail_after_exit(child->stderr_tail, kKeptChars);
    return run;
}

void remove_tree_quietly(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::expected<fs::path, std::string> preserve_output(const fs::path& file,
                                                     std::string_view prefix) {
    // The original stays where it is, so the working folder can be removed afterwards without
    // losing the copy.
    const auto kept = temp_audio_path(prefix, "wav");
    if (auto copied = posix::copy_to_new_private_file(file, kept); !copied) {
        return std::unexpected(copied.error());
    }
    return kept;
}

bool is_success(const process::ExitStatus& status) {
    // WEXITSTATUS has meaning only after a normal exit, so WIFEXITED comes first; a child ended by
    // a signal is no success.
    return WIFEXITED(status.wait_status) && WEXITSTATUS(status.wait_status) == 0;
}

std::string engine_path_text(const fs::path& path) {
    return text::utf8_lossy(path.string());
}

std::string engine_output_detail(const EngineRun& run) {
    for (const auto& said : {text::utf8_lossy(run.errors), text::utf8_lossy(run.output)}) {
        const auto trimmed = text::trim(said);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return {};
}

}  // namespace wim_dax::tts
