#include "tts/engines/engine_child.h"

#include <sys/wait.h>

#include "platform/process/stderr_drain.h"
#include "tts/sidecar/server_child.h"
#include "tts/temp_audio.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Enough for every message that quotes a program's output.
constexpr std::size_t kKeptChars = 64 * 1024;

}  // namespace

std::expected<EngineRun, std::string> run_engine_child(const EngineCommand& command,
                                                       const std::atomic<bool>& stop) {
    auto child = sidecar::spawn_captured_child(command.program, command.arguments,
                                               command.environment, command.label,
                                               command.working_dir);
    if (!child) {
        return std::unexpected(std::move(child.error()));
    }
    const auto end = sidecar::await_child_or_stop(child->process, stop);
    if (!end) {
        child->process.kill_and_reap();
        return std::unexpected(std::move(end.error()));
    }
    if (*end == sidecar::ChildEnd::Stopped) {
        return EngineRun{.stopped = true};
    }
    return EngineRun{
        .stopped = false,
        .status = *child->process.exit_status(),
        .output = process::stderr_tail_after_exit(child->stdout_tail, kKeptChars),
        .errors = process::stderr_tail_after_exit(child->stderr_tail, kKeptChars)};
}

void remove_tree_quietly(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

std::expected<fs::path, std::string> make_work_dir(std::string_view prefix) {
    const auto folder = temp_work_dir_path(prefix);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected(error.message());
    }
    return folder;
}

std::expected<fs::path, std::string> preserve_output(const fs::path& file,
                                                     std::string_view prefix) {
    const auto kept = temp_audio_path(prefix, "wav");
    std::error_code error;
    fs::copy_file(file, kept, fs::copy_options::overwrite_existing, error);
    if (error) {
        return std::unexpected(error.message());
    }
    return kept;
}

bool is_success(const llm::local_llm::ExitStatus& status) {
    return WIFEXITED(status.wait_status) && WEXITSTATUS(status.wait_status) == 0;
}

}  // namespace wim_dax::tts
