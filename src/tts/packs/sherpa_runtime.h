#pragma once

// The installed Sherpa-ONNX runtime: `bin/sherpa-onnx-offline-tts` and its `lib/`, fetched on
// first use only from sources whose archive digest is known.

#include <expected>
#include <filesystem>
#include <string>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::tts {

// `<app data>/models/tts/runtime/sherpa-onnx-linux-x64`.
std::expected<std::filesystem::path, std::string> sherpa_runtime_dir();

// The runtime's program; downloads the runtime when it is missing, one caller at a time. "No
// verified Sherpa-ONNX runtime is configured for this system." while no expected digest is
// configured.
std::expected<std::filesystem::path, std::string> ensure_sherpa_runtime(
    platform::EventSink* events, const models::CancelFlag& cancel = {});

}  // namespace wim_dax::tts
