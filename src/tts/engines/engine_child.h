#pragma once

// One run of a downloaded speech program for one chunk: started, watched against the stop
// flag (every 20 ms) and a time limit, and its outputs kept for the failure message. A stop kills
// the child at once, so a hung program never holds the playback thread.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/child_process.h"

namespace wim_dax::tts {

// Every renderer's answer to a stop, whoever called it.
inline constexpr std::string_view kRenderCancelled = "Story rendering was cancelled.";

struct EngineCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    std::filesystem::path working_dir;  // empty: ours
    std::string_view label;             // names the output drains
    // Zero: no limit. A child still running after it is killed and reaped.
    std::chrono::milliseconds time_limit{0};
};

struct EngineRun {
    bool stopped = false;    // killed and reaped on the stop flag
    bool timed_out = false;  // killed and reaped at the time limit
    process::ExitStatus status;
    std::string output;  // the latest of standard output
    std::string errors;  // the latest of standard error
};

// The error is the system's reason why the program could not start (or be watched).
std::expected<EngineRun, std::string> run_engine_child(const EngineCommand& command,
                                                       const std::atomic<bool>& stop);

// Removes the folder with its content; errors are ignored.
void remove_tree_quietly(const std::filesystem::path& folder);

// Copies the finished file out of the working folder to a new private temp_audio_path.
std::expected<std::filesystem::path, std::string> preserve_output(const std::filesystem::path& file,
                                                                  std::string_view prefix);

bool is_success(const process::ExitStatus& status);

// A path as it appears in arguments and messages: UTF-8, invalid bytes replaced.
std::string engine_path_text(const std::filesystem::path& path);

// Standard error trimmed, else standard output trimmed; empty when both say nothing.
std::string engine_output_detail(const EngineRun& run);

}  // namespace wim_dax::tts
