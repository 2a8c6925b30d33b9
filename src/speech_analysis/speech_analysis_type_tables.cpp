#include "speech_analysis/speech_analysis_type_tables.h"

namespace wim_dax::speech_analysis {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kSpeakerLabeledSegmentFields[] = {
    {"speaker_id", "string"}, {"start_ms", "uint64"},     {"end_ms", "uint64"},
    {"text", "string"},       {"confidence", "float32?"},
};

constexpr FieldRow kEmotionResultFields[] = {
    {"source_model_id", "string"},
    {"top_label", "string"},
    {"top_score", "float32"},
    {"scores", "list<EmotionScore>"},
};

constexpr FieldRow kEmotionScoreFields[] = {
    {"label", "string"},
    {"score", "float32"},
};

constexpr FieldRow kSpeechAnalysisCatalogFields[] = {
    {"models", "list<SpeechAnalysisModelDescriptor>"},
    {"selection", "SpeechAnalysisSelection"},
};

constexpr FieldRow kSpeechAnalysisModelDescriptorFields[] = {
    {"id", "string"},
    {"label", "string"},
    {"provider", "string"},
    {"repo_id", "string?"},
    {"source_kind", "SpeechAnalysisSourceKind"},
    {"source_url", "string?"},
    {"license_label", "string?"},
    {"gated", "bool"},
    {"downloadable", "bool"},
    {"installed", "bool"},
    {"storage_location", "ModelStorageLocation?", true},
    {"local_path", "string?"},
    {"size_hint_label", "string?"},
    {"task", "SpeechAnalysisTask"},
    {"engine", "SpeechAnalysisEngine"},
    {"runtime", "SpeechAnalysisRuntime"},
    {"description", "string"},
    {"readiness", "SpeechAnalysisReadiness"},
    {"supported_languages", "list<string>"},
    {"output_contract", "list<string>"},
    {"capabilities", "SpeechAnalysisCapabilityFlags"},
};

constexpr VariantRow kSpeechAnalysisSourceKindVariants[] = {
    {"BuiltIn"}, {"HuggingFace"}, {"GitHub"}, {"LocalOnnxBundle"}, {"RuntimeManaged"},
};

constexpr VariantRow kSpeechAnalysisTaskVariants[] = {
    {"Asr"},
    {"Diarization"},
    {"AsrDiarization"},
    {"Emotion"},
};

constexpr VariantRow kSpeechAnalysisEngineVariants[] = {
    {"CurrentDictation"}, {"Transformers"}, {"OnnxRuntime"}, {"Pyannote"},
    {"Diarizen"},         {"Nemo"},         {"Reverb"},      {"WhisperDiarization"},
    {"CoreMl"},           {"Mlx"},          {"Funasr"},
};

constexpr VariantRow kSpeechAnalysisRuntimeVariants[] = {
    {"InProcess"}, {"PythonSidecar"}, {"OnnxCoreMl"}, {"OnnxCpu"}, {"MlxNative"}, {"CoreMlNative"},
};

constexpr VariantRow kSpeechAnalysisReadinessVariants[] = {
    {"BuiltIn"},
    {"RequiresRuntimeInstall"},
    {"RequiresModelDownload"},
    {"RequiresHfToken"},
    {"Blocked"},
    {"Ready"},
};

constexpr FieldRow kSpeechAnalysisCapabilityFlagsFields[] = {
    {"file_transcription", "bool"},
    {"live_dictation", "bool"},
    {"speaker_labels", "bool"},
    {"timestamps", "bool"},
    {"word_timestamps", "bool"},
    {"requires_hf_token", "bool"},
    {"requires_trust_remote_code", "bool"},
    {"requires_cloud_gpu_validation", "bool"},
    {"supports_onnx", "bool"},
    {"supports_coreml", "bool"},
    {"supports_mlx", "bool"},
};

constexpr FieldRow kSpeechAnalysisSelectionFields[] = {
    {"asr_model_id", "string"},
    {"diarization_model_id", "string"},
    {"emotion_model_id", "string"},
};

constexpr FieldRow kHuggingFaceTokenStatusFields[] = {
    {"configured", "bool"},
    {"source", "string?"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "SpeakerLabeledSegment",
              .module_path = "speech_analysis",
              .fields = kSpeakerLabeledSegmentFields},
    TypeTable{
        .name = "EmotionResult", .module_path = "speech_analysis", .fields = kEmotionResultFields},
    TypeTable{
        .name = "EmotionScore", .module_path = "speech_analysis", .fields = kEmotionScoreFields},
    TypeTable{.name = "SpeechAnalysisCatalog",
              .module_path = "speech_analysis",
              .fields = kSpeechAnalysisCatalogFields},
    TypeTable{.name = "SpeechAnalysisModelDescriptor",
              .module_path = "speech_analysis",
              .fields = kSpeechAnalysisModelDescriptorFields},
    TypeTable{.name = "SpeechAnalysisSourceKind",
              .module_path = "speech_analysis",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kSpeechAnalysisSourceKindVariants},
    TypeTable{.name = "SpeechAnalysisTask",
              .module_path = "speech_analysis",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kSpeechAnalysisTaskVariants},
    TypeTable{.name = "SpeechAnalysisEngine",
              .module_path = "speech_analysis",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kSpeechAnalysisEngineVariants},
    TypeTable{.name = "SpeechAnalysisRuntime",
              .module_path = "speech_analysis",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kSpeechAnalysisRuntimeVariants},
    TypeTable{.name = "SpeechAnalysisReadiness",
              .module_path = "speech_analysis",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kSpeechAnalysisReadinessVariants},
    TypeTable{.name = "SpeechAnalysisCapabilityFlags",
              .module_path = "speech_analysis",
              .fields = kSpeechAnalysisCapabilityFlagsFields},
    TypeTable{.name = "SpeechAnalysisSelection",
              .module_path = "speech_analysis",
              .fields = kSpeechAnalysisSelectionFields},
    TypeTable{.name = "HuggingFaceTokenStatus",
              .module_path = "speech_analysis",
              .fields = kHuggingFaceTokenStatusFields},
};

}  // namespace

std::span<const bindings::TypeTable> speech_analysis_type_tables() {
    return kTables;
}

}  // namespace wim_dax::speech_analysis
