/*
 * Hands the samples and model ids to the one-shot analysis process and moves its answer into a
 * SpeechAnalysisAnswer; a failure goes back to the caller with its text unchanged.
 */
#include "file_transcription/speech_analysis_sidecar.h"

#include "speech_analysis/speech_analysis_run.h"

namespace wim_dax::file_transcription {

std::expected<SpeechAnalysisAnswer, std::string> SidecarSpeechAnalysis::run(
    std::span<const float> samples, const std::string& asr_model_id,
    const std::string& diarization_model_id, const std::string& emotion_model_id) {
    // The secret store is lent as a raw pointer; secrets_ keeps it alive for the whole call.
    auto result = speech_analysis::run_speech_analysis_sidecar(
        {.events = events_, .secrets = secrets_.get()}, samples, asr_model_id, diarization_model_id,
        emotion_model_id);
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    SpeechAnalysisAnswer answer{.text = std::move(result->text),
                                .segments = std::move(result->segments),
                                .emotion = std::move(result->emotion)};
    // Each turn keeps only its speaker, times and confidence; its text stays empty.
    for (auto& turn : result->speaker_turns) {
        answer.speaker_turns.push_back({.speaker_id = std::move(turn.speaker_id),
                                        .start_ms = turn.start_ms,
                                        .end_ms = turn.end_ms,
                                        .confidence = turn.confidence});
    }
    return answer;
}

}  // namespace wim_dax::file_transcription
