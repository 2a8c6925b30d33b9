#pragma once

// The engine's requests and results in the terms of the inference underneath.

#include <expected>
#include <span>
#include <string>

#include "stt/engines/engine_error.h"
#include "stt/engines/transcription_result.h"
#include "stt/engines/whisper/whisper_params.h"
#include "stt/engines/whisper_ggml/full_params.h"

namespace wim_dax::stt::engines::whisper {

// The result of a run's segments: times in seconds, texts as they are, the whole text trimmed.
// Fails when a segment text is not valid UTF-8.
std::expected<TranscriptionResult, EngineError> to_transcription_result(
    std::span<const whisper_ggml::Segment> segments);

// The text for a failure code of a whisper run.
std::string whisper_error_text(int code);

// The full parameters of a transcription: the beam-search defaults, then the call's fields, then
// beam size 3 and patience -1.
std::expected<whisper_ggml::FullParams, EngineError> full_params(
    const WhisperInferenceParams& params);

}  // namespace wim_dax::stt::engines::whisper
