#pragma once

// The file-transcription page's commands: transcribe_file, and the subtitle exports that write
// the page's segments as SubRip or WebVTT files.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "correction_tracker/correction_store.h"
#include "file_transcription/file_transcription.h"
#include "platform/bridge/command_dispatcher.h"
#include "stt/sidecar.h"

namespace wim_dax::commands::file_transcription {

struct FileTranscriptionCommandServices {
    wim_dax::file_transcription::FileTranscriptionServices transcription;
    // The managed states the command takes; none when they are not managed.
    std::shared_ptr<stt::SidecarManager> sidecar_manager;
    std::shared_ptr<correction_tracker::CorrectionStore> correction_store;
};

// The "segments" argument: objects with start_ms, end_ms and text (other keys ignored), or
// arrays of those three values.
std::expected<std::vector<history::TimedSegment>, std::string> decode_segments(
    std::string_view command, const nlohmann::json& arguments);

std::expected<void, std::string> register_file_transcription_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const FileTranscriptionCommandServices> services);

}  // namespace wim_dax::commands::file_transcription
