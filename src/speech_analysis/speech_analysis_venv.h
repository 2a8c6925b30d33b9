#pragma once

// The private Python 3.11 environment the speech-analysis process runs in: built once with
// pinned packages, marked with a version file, and rebuilt from scratch when the mark differs.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/bridge/event_sink.h"

namespace wim_dax::speech_analysis {

inline constexpr std::string_view kSpeechAnalysisRuntimeVersion =
    "speech-analysis-runtime-2026-09-07-py311-torch-213-torchaudio-211-torchvision-028-"
    "torchcodec-015-transformers-5102-hub-150-onnx-122-no-nemo-whisperx342-funasr139-"
    "lightning-guard-v1-v3";

// The pins the environment is built from, written out before every installation.
extern const std::string_view kSpeechAnalysisRequirements;

// The environment's interpreter exists and its marker is current (the override not consulted).
bool speech_analysis_runtime_ready(const std::filesystem::path& data_dir);

// WIM_DAX_SPEECH_ANALYSIS_PYTHON when it names an existing path, else the environment's
// interpreter, building the environment first when it is missing or stale. Set-up stages go to
// `events` as "speech-backend-setup-progress" when one is given. Blocking, for a long time.
std::expected<std::filesystem::path, std::string> ensure_speech_analysis_venv(
    platform::EventSink* events = nullptr);

}  // namespace wim_dax::speech_analysis
