#pragma once

// What the speaker analysis needs of file transcription and of the speech-analysis model
// catalogue, as small interfaces that those subsystems implement.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/subtitles.h"

namespace wim_dax::history {

inline constexpr std::string_view kCurrentDictationEngine = "current_dictation_engine";
inline constexpr std::string_view kNoSpeakerLabels = "no_speaker_labels";
inline constexpr std::string_view kNoEmotion = "no_emotion";

struct SpeakerLabeledSegment {
    std::string speaker_id;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
    std::string text;
    std::optional<float> confidence;
};

struct EmotionScore {
    std::string label;
    float score = 0;
};

struct EmotionResult {
    std::string source_model_id;
    std::string top_label;
    float top_score = 0;
    std::vector<EmotionScore> scores;
};

struct TranscriptionFileResult {
    std::string text;
    std::vector<TimedSegment> segments;
    std::vector<SpeakerLabeledSegment> speaker_segments;
    std::optional<EmotionResult> emotion;
};

class FileTranscriber {
public:
    virtual ~FileTranscriber() = default;
    // Transcribes the recording with speaker separation; the error is a text.
    virtual std::expected<TranscriptionFileResult, std::string> run_file_transcription(
        const std::string& audio_path, const std::string& asr_model_id,
        const std::string& diarization_model_id, const std::string& emotion_model_id) = 0;
};

enum class SpeechAnalysisTask { Asr, Diarization, AsrDiarization, Emotion };
enum class SpeechAnalysisReadiness {
    BuiltIn,
    RequiresRuntimeInstall,
    RequiresModelDownload,
    RequiresHfToken,
    Blocked,
    Ready
};

struct SpeechAnalysisModelDescriptor {
    std::string id;
    SpeechAnalysisTask task = SpeechAnalysisTask::Asr;
    bool timestamps = false;  // of its capabilities
    bool installed = false;
    SpeechAnalysisReadiness readiness = SpeechAnalysisReadiness::BuiltIn;
};

class SpeechAnalysisCatalog {
public:
    virtual ~SpeechAnalysisCatalog() = default;
    virtual std::optional<SpeechAnalysisModelDescriptor> find_speech_analysis_model(
        std::string_view id) const = 0;
    // The descriptor with its local state brought up to date; none when it cannot be resolved.
    virtual std::optional<SpeechAnalysisModelDescriptor> resolve_speech_analysis_model_paths(
        const SpeechAnalysisModelDescriptor& descriptor) const = 0;
};

// The three built-in entries only, for a program that has no analysis models.
class BuiltInSpeechAnalysisCatalog final : public SpeechAnalysisCatalog {
public:
    std::optional<SpeechAnalysisModelDescriptor> find_speech_analysis_model(
        std::string_view id) const override;
    std::optional<SpeechAnalysisModelDescriptor> resolve_speech_analysis_model_paths(
        const SpeechAnalysisModelDescriptor& descriptor) const override;
};

}  // namespace wim_dax::history
