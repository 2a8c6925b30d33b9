#pragma once

// The speech-analysis sidecar as file transcription uses it: recognition with timed segments,
// diarization turns and an emotion result for 16 kHz samples.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/speech_analysis_services.h"

namespace wim_dax::file_transcription {

struct SpeechAnalysisAnswer {
    std::string text;
    std::vector<history::TimedSegment> segments;
    std::vector<history::SpeakerLabeledSegment> speaker_turns;
    std::optional<history::EmotionResult> emotion;
};

class SpeechAnalysis {
public:
    virtual ~SpeechAnalysis() = default;
    // With "current_dictation_engine" nothing is recognised; with "no_speaker_labels" no turns
    // come back; with "no_emotion" no emotion. Blocking.
    virtual std::expected<SpeechAnalysisAnswer, std::string> run(
        std::span<const float> samples, const std::string& asr_model_id,
        const std::string& diarization_model_id, const std::string& emotion_model_id) = 0;
};

}  // namespace wim_dax::file_transcription
