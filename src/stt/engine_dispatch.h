#pragma once

// The one place where a loaded engine turns samples into text: the arguments each engine
// family receives, its call, the timed segments the caller wants and the dictionary clean-up.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_types.h"
#include "stt/apple_speech.h"
#include "stt/engines/transcription_result.h"
#include "stt/engines/whisper/whisper_params.h"
#include "stt/loaded_engine.h"
#include "stt/timed_segment.h"
#include "stt/transcription_output.h"

namespace wim_dax::stt {

enum class SegmentMode : std::uint8_t { Never = 0, OnRetraction = 1, Always = 2 };

std::optional<std::string> whisper_language(std::string_view selected_language);
std::string sense_voice_language(std::string_view selected_language);
std::optional<std::string> apple_speech_language(std::string_view selected_language);

// Whisper translates to English only for a translated output in English by its own route.
bool whisper_translates(const settings::AppSettings& settings);

engines::whisper::WhisperInferenceParams whisper_request(
    const settings::AppSettings& settings,
    const std::optional<std::vector<std::string>>& prompt_words);

// Whether the mode keeps the timed segments of a transcript with this text.
bool keeps_segments(SegmentMode mode, std::string_view engine_text);

// `offset_ms` is where the engine's first sample lies in the recording.
std::vector<TimedSegment> to_timed_segments(
    SegmentMode mode, std::string_view engine_text,
    std::span<const engines::TranscriptionSegment> engine_segments, std::uint64_t offset_ms = 0);

std::string finalize_transcript_text(std::string_view engine_text,
                                     const settings::AppSettings& settings);

std::expected<TranscriptionOutput, std::string> run_engine(
    LoadedEngine& engine, std::span<const float> samples, const settings::AppSettings& settings,
    SegmentMode mode, const std::optional<std::vector<std::string>>& prompt_words,
    AppleSpeechRecognizer& apple_speech);

}  // namespace wim_dax::stt
