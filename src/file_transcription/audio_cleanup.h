#pragma once

// The clean-up before transcription: any audio or video file denoised into a 16 kHz mono WAV
// file beside it (or where the caller says), never over the input.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "file_transcription/processed_output.h"
#include "platform/file_access/file_source.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::file_transcription {

struct CleanAudioFileResult {
    std::string output_path;
    std::uint64_t duration_ms = 0;

    bool operator==(const CleanAudioFileResult&) const = default;
};

// The job itself, on the caller's thread.
std::expected<CleanAudioFileResult, std::string> run_audio_cleanup(
    const file_access::FileSource& input, const std::optional<std::string>& output_path,
    OutputOwner owner = OutputOwner::Page);

// The job on the runtime's blocking pool; "Task join error: {}" when it throws or is dropped.
std::expected<CleanAudioFileResult, std::string> clean_audio_file(
    tasks::TaskRuntime* runtime, file_access::FileSource input,
    std::optional<std::string> output_path, OutputOwner owner = OutputOwner::Page);

}  // namespace wim_dax::file_transcription
