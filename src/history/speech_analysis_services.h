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
#include "models/model_info.h"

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

enum class SpeechAnalysisSourceKind {
    BuiltIn,
    HuggingFace,
    GitHub,
    LocalOnnxBundle,
    RuntimeManaged
};
enum class SpeechAnalysisTask { Asr, Diarization, AsrDiarization, Emotion };
enum class SpeechAnalysisEngine {
    CurrentDictation,
    Transformers,
    OnnxRuntime,
    Pyannote,
    Diarizen,
    Nemo,
    Reverb,
    WhisperDiarization,
    CoreMl,
    Mlx,
    Funasr
};
enum class SpeechAnalysisRuntime {
    InProcess,
    PythonSidecar,
    OnnxCoreMl,
    OnnxCpu,
    MlxNative,
    CoreMlNative
};
enum class SpeechAnalysisReadiness {
    BuiltIn,
    RequiresRuntimeInstall,
    RequiresModelDownload,
    RequiresHfToken,
    Blocked,
    Ready
};

// Descriptive only: nothing decides on them.
struct SpeechAnalysisCapabilityFlags {
    bool file_transcription = true;
    bool live_dictation = false;
    bool speaker_labels = false;
    bool timestamps = false;
    bool word_timestamps = false;
    bool requires_hf_token = false;
    bool requires_trust_remote_code = false;
    bool requires_cloud_gpu_validation = false;
    bool supports_onnx = false;
    bool supports_coreml = false;
    bool supports_mlx = false;
};

// One entry of the analysis model catalogue; the fields in the order of its JSON form.
struct SpeechAnalysisModelDescriptor {
    std::string id;
    std::string label;
    std::string provider;
    std::optional<std::string> repo_id;
    SpeechAnalysisSourceKind source_kind = SpeechAnalysisSourceKind::BuiltIn;
    std::optional<std::string> source_url;
    std::optional<std::string> license_label;
    bool gated = false;
    bool downloadable = false;
    bool installed = false;
    std::optional<models::ModelStorageLocation> storage_location;
    std::optional<std::string> local_path;
    std::optional<std::string> size_hint_label;
    SpeechAnalysisTask task = SpeechAnalysisTask::Asr;
    SpeechAnalysisEngine engine = SpeechAnalysisEngine::CurrentDictation;
    SpeechAnalysisRuntime runtime = SpeechAnalysisRuntime::InProcess;
    std::string description;
    SpeechAnalysisReadiness readiness = SpeechAnalysisReadiness::BuiltIn;
    std::vector<std::string> supported_languages;
    std::vector<std::string> output_contract;
    SpeechAnalysisCapabilityFlags capabilities;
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
