#pragma once

// The installed Sherpa-ONNX runtime: `bin/sherpa-onnx-offline-tts` and its `lib/`, installed on
// first use from the project's pinned Linux wheels.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::tts {

// `<app data>/models/tts/runtime/sherpa-onnx-linux-x64`.
std::expected<std::filesystem::path, std::string> sherpa_runtime_dir();

inline constexpr std::string_view kSherpaRuntimeProgressId = "sherpa-onnx-runtime";

// The runtime's program; installs the runtime when it is missing, one caller at a time, with
// its steps reported as `tts-hf-download-progress` under `progress_id`.
std::expected<std::filesystem::path, std::string> ensure_sherpa_runtime(
    platform::EventSink* events, const models::CancelFlag& cancel = {},
    std::string_view progress_id = kSherpaRuntimeProgressId);

}  // namespace wim_dax::tts
