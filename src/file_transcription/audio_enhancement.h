#pragma once

// The enhancement job: one audio or video file cleaned by one of four engines into a mono WAV
// file beside it (or where the caller says), never over the input.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "file_transcription/processed_output.h"
#include "platform/file_access/file_source.h"
#include "platform/json/json_source.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::file_transcription {

struct EnhanceAudioOptions {
    std::optional<std::string> model;
    std::optional<std::uint32_t> output_sample_rate;
    std::optional<float> strength;
};

struct EnhanceAudioFileResult {
    std::string output_path;
    std::uint32_t sample_rate = 0;
    std::uint64_t duration_ms = 0;
    std::string model;

    bool operator==(const EnhanceAudioFileResult&) const = default;
};

enum class EnhanceEngine { Rnnoise, Spectral, DeepFilterNet, Demucs };

// By the trimmed, lower-cased name; anything unknown, blank or absent is RNNoise.
EnhanceEngine choose_enhance_engine(const std::optional<std::string>& model);
// "rnnoise", "spectral", "deepfilternet" or "demucs".
std::string_view enhance_engine_id(EnhanceEngine engine);

// An object (unknown keys ignored, a repeated key refused) or an array of the three values in
// order; messages name "struct EnhanceAudioOptions".
json::ReadResult<EnhanceAudioOptions> read_enhance_audio_options(json::JsonSource& source);

// The job itself, on the caller's thread.
std::expected<EnhanceAudioFileResult, std::string> run_audio_enhancement(
    const file_access::FileSource& input, const std::optional<std::string>& output_path,
    const std::optional<EnhanceAudioOptions>& options, OutputOwner owner = OutputOwner::Page);

// The job on the runtime's blocking pool; "Task join error: {}" when it throws or is dropped.
std::expected<EnhanceAudioFileResult, std::string> enhance_audio_file(
    tasks::TaskRuntime* runtime, file_access::FileSource input,
    std::optional<std::string> output_path, std::optional<EnhanceAudioOptions> options,
    OutputOwner owner = OutputOwner::Page);

}  // namespace wim_dax::file_transcription
