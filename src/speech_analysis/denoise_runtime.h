#pragma once

// The private Python environment DeepFilterNet enhancement runs in: built on request with
// pinned packages and a version marker, one set-up at a time, cancellable while it runs.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/program_run.h"

namespace wim_dax::speech_analysis {

inline constexpr std::string_view kDenoiseRuntimeMarker =
    "denoise-runtime-v2|torch==2.2.2|torchaudio==2.2.2|deepfilternet[soundfile]==0.5.6";
inline constexpr std::string_view kDenoiseCancelled = "DeepFilterNet setup cancelled.";

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// WIM_DAX_DENOISE_PYTHON names a file, or the environment's interpreter and current marker are
// in place. Starts nothing.
bool is_denoise_runtime_installed();

// The interpreter to run DeepFilterNet with, building the environment when it is missing. A
// caller that finds another one building waits for it and then uses its environment.
std::expected<std::filesystem::path, std::string> ensure_denoise_runtime(
    const CancelFlag& cancel = nullptr);

// One child of the set-up, killed when the flag is set; "Failed to run {label}: {}" when it
// cannot start. The exit status is the caller's to judge.
std::expected<process::ProgramRun, std::string> run_denoise_setup_step(
    const std::vector<std::string>& argv, std::string_view label, const CancelFlag& cancel);

// Enhances one file through the sidecar script, building the runtime first when needed.
std::expected<void, std::string> run_deepfilternet_sidecar(const std::filesystem::path& input,
                                                           const std::filesystem::path& output);

// The one set-up the commands start and cancel.
class DenoiseSetupSlot {
public:
    // Succeeds at once when installed; "DeepFilterNet setup is already running." when another
    // set-up holds the slot. Blocking.
    std::expected<void, std::string> prepare();
    // Sets the running set-up's flag; nothing when none runs.
    void cancel();
    bool running() const;

private:
    mutable std::mutex mutex_;
    CancelFlag flag_;
};

}  // namespace wim_dax::speech_analysis
