/*
 * Keeps the fixed list of speech analysis models and turns its rows into descriptors that callers
 * own. The rows live in one static table, built on first use and not changed afterwards. Listing
 * and lookup both read it and pass each row they return through construct, which copies the text
 * and works out the link and the installed value. Resolving paths is a separate call that
 * AppSpeechAnalysisCatalog only forwards. The name functions give the text form of the enums, and
 * descriptor_json gives the JSON form of a whole descriptor.
 */
#include "speech_analysis/speech_analysis_catalog.h"

#include <algorithm>
#include <array>

#include "bindings/json/json_writer.h"
#include "models/service_endpoints.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis/speech_analysis_record_fields.h"

namespace wim_dax::speech_analysis {
namespace {

// One catalog entry as written in the table. The views point at string literals, which live as
// long as the program, so a row owns no text. Designated initializers have to follow the order of
// the members, so moving a member here means reordering it in the rows as well. The link and the
// installed value have no member because construct derives them.
struct CatalogRow {
    // The lookup key, compared as a whole and with case. Spelling is not uniform ("no_emotion" but
    // "onnx-tessaly-diarization"), so an id has to be copied exactly. It must be unique: a second
    // row with the same id would be listed, but a lookup stops at the first.
    std::string_view id;
    std::string_view label;
    std::string_view provider;
    // Owner and name of the repository, without a host. Empty in the BuiltIn rows, which therefore
    // get no link.
    std::optional<std::string_view> repo_id;
    SpeechAnalysisSourceKind source_kind;
    // Left out in the BuiltIn rows, both Sortformer rows and the Tessaly row, so a reader has to
    // handle the empty case for downloadable models too.
    std::optional<std::string_view> license_label;
    std::optional<std::string_view> size_hint_label;
    // Goes together with two other values: the rows that set it also have readiness
    // RequiresHfToken and the requires_hf_token capability, and no other row has either. Nothing
    // in the table enforces this, so a change to one needs the other two changed as well.
    bool gated;
    // True in the HuggingFace rows and false in the rest. The Tessaly row has a repo_id and is
    // still not downloadable, so a repository alone does not mean that a download is offered.
    bool downloadable;
    // One value per row, even for a model that does more: VibeVoice is an Asr row although it sets
    // speaker_labels, while whisper-diarization is the AsrDiarization row.
    SpeechAnalysisTask task;
    // Does not tell the task: the rows that skip speaker labels or emotions carry CurrentDictation
    // too, so code that branches on the engine must look at the task or id as well.
    SpeechAnalysisEngine engine;
    // Not implied by the engine. The gemma4-e2b-audio-mlx row has engine Mlx but runs as a
    // PythonSidecar and does not name supports_mlx, where the other Mlx rows use MlxNative and set
    // it.
    SpeechAnalysisRuntime runtime;
    // A fixed statement about the model, not a state that changes after a download. Ready stands
    // beside an installed value of false in the ungated HuggingFace rows, apart from
    // whisper-diarization, which says RequiresModelDownload. Ready must therefore not be read as
    // files being present.
    SpeechAnalysisReadiness readiness;
    // Language codes; "mul" stands for multiple languages and can come alone or after named ones,
    // as in {"zh", "en", "ja", "ko", "mul"}. A test for one language therefore has to accept "mul"
    // as well, or it would turn down the Gemma rows.
    std::vector<std::string_view> languages;
    // Names of the results a model gives. The rows that skip a step list "none" rather than
    // leaving the vector empty, so a test for emptiness does not find them.
    // "segments_when_available" appears in the current dictation row alone and is not the same
    // text as "segments".
    std::vector<std::string_view> output_contract;
    // Members that a row does not name keep the default of the struct, and {} keeps all the
    // defaults. Higgs, for example, names live_dictation and requires_trust_remote_code and leaves
    // timestamps at its default.
    SpeechAnalysisCapabilityFlags capabilities;
    std::string_view description;
};

// The one entry whose page is not its repository's: its files ship with the application.
constexpr std::string_view kTessalyId = "onnx-tessaly-diarization";
// The same text as the repo_id of that row. The link is built from this constant, so changing the
// repository in the row alone leaves the link as it was.
constexpr std::string_view kTessalyPage = "Wespeaker/wespeaker-voxceleb-resnet34";

// The single source for listing and lookup. Returning a reference avoids copying the rows, and it
// stays valid until the program exits because the table is a static local.
const std::vector<CatalogRow>& catalog_table() {
    // Built on the first call, and the language makes that step thread-safe; since the table is
    // const, later readers need no lock. The order of the rows is the order in which
    // speech_analysis_catalog_rows returns them, so inserting a row in the middle shifts what
    // callers list. A new HuggingFace row follows the pattern of its neighbours: repo_id set,
    // downloadable true, and the three token values in step with each other.
    static const std::vector<CatalogRow> kRows{
        {.id = "current_dictation_engine",
         .label = "Current Dictation Engine",
         .provider = "Wim Dax",
         .repo_id = std::nullopt,
         .source_kind = SpeechAnalysisSourceKind::BuiltIn,
         .license_label = std::nullopt,
         .size_hint_label = std::nullopt,
         .gated = false,
         .downloadable = false,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::CurrentDictation,
         .runtime = SpeechAnalysisRuntime::InProcess,
         .readiness = SpeechAnalysisReadiness::BuiltIn,
         .languages = {"mul"},
         .output_contract = {"text", "segments_when_available"},
         .capabilities = {.timestamps = true},
         .description = "Uses the currently selected low-latency Wim Dax transcription engine."},
        {.id = "no_speaker_labels",
         .label = "No Speaker Labels",
         .provider = "Wim Dax",
         .repo_id = std::nullopt,
         .source_kind = SpeechAnalysisSourceKind::BuiltIn,
         .license_label = std::nullopt,
         .size_hint_label = std::nullopt,
         .gated = false,
         .downloadable = false,
         .task = SpeechAnalysisTask::Diarization,
         .engine = SpeechAnalysisEngine::CurrentDictation,
         .runtime = SpeechAnalysisRuntime::InProcess,
         .readiness = SpeechAnalysisReadiness::BuiltIn,
         .languages = {"mul"},
         .output_contract = {"none"},
         .capabilities = {},
         .description = "Keeps file transcription on the selected ASR engine without running "
                        "speaker diarization."},
        {.id = "granite-speech-4-1-2b",
         .label = "Granite Speech 4.1 2B",
         .provider = "IBM Granite",
         .repo_id = "ibm-granite/granite-speech-4.1-2b",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~4.6 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Transformers,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"en", "fr", "de", "es", "pt", "ja"},
         .output_contract = {"text", "segments"},
         .capabilities = {.timestamps = true,
                          .requires_trust_remote_code = true,
                          .requires_cloud_gpu_validation = true},
         .description = "Transformers ASR adapter for Granite Speech 4.1 2B."},
        {.id = "cohere-transcribe-03-2026",
         .label = "Cohere Transcribe 03-2026",
         .provider = "CohereLabs",
         .repo_id = "CohereLabs/cohere-transcribe-03-2026",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~4 GB",
         .gated = true,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Transformers,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::RequiresHfToken,
         .languages = {"en", "fr", "de", "it", "es", "pt", "el", "nl", "pl", "ja", "ko", "zh", "ar",
                       "tr"},
         .output_contract = {"text", "segments"},
         .capabilities = {.timestamps = true,
                          .requires_hf_token = true,
                          .requires_trust_remote_code = true,
                          .requires_cloud_gpu_validation = true},
         .description = "Transformers/vLLM-compatible ASR adapter for Cohere Transcribe."},
        {.id = "higgs-audio-v3-stt",
         .label = "Higgs Audio v3 STT",
         .provider = "Boson AI",
         .repo_id = "bosonai/higgs-audio-v3-stt",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~5.1 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Transformers,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"en"},
         .output_contract = {"text"},
         .capabilities = {.live_dictation = true, .requires_trust_remote_code = true},
         .description =
             "Whisper-Large-v3 encoder plus Qwen3 decoder ASR through the model's Transformers "
             "custom code. Also available for live dictation via a cached Transformers server."},
        {.id = "gemma4-e2b-audio",
         .label = "Gemma 4 E2B Audio",
         .provider = "Google",
         .repo_id = "google/gemma-4-E2B-it",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~5.1 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Transformers,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"mul"},
         .output_contract = {"text"},
         .capabilities = {},
         .description = "Gemma 4 multimodal ASR through Transformers AutoModelForMultimodalLM."},
        {.id = "gemma4-e2b-audio-mlx",
         .label = "Gemma 4 E2B Audio 4-bit (MLX)",
         .provider = "MLX Community",
         .repo_id = "mlx-community/gemma-4-e2b-it-4bit",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~2.6 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"mul"},
         .output_contract = {"text"},
         .capabilities = {},
         .description =
             "Quantized Gemma 4 E2B audio transcription through mlx-vlm on M-series Macs."},
        {.id = "gemma4-e4b-audio",
         .label = "Gemma 4 E4B Audio",
         .provider = "Google",
         .repo_id = "google/gemma-4-E4B-it",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~8 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Transformers,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"mul"},
         .output_contract = {"text"},
         .capabilities = {},
         .description = "Larger Gemma 4 multimodal ASR model through Transformers."},
        {.id = "mlx-qwen3-asr-0.6b",
         .label = "Qwen3 ASR 0.6B (MLX)",
         .provider = "Alibaba Qwen",
         .repo_id = "mlx-community/Qwen3-ASR-0.6B-8bit",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~900 MB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"zh", "en", "ja", "ko", "mul"},
         .output_contract = {"text", "segments"},
         .capabilities = {.timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description =
             "MLX Qwen3 ASR checkpoint for multilingual file transcription on M-series Macs."},
        {.id = "mlx-qwen3-asr",
         .label = "Qwen3 ASR 1.7B (MLX)",
         .provider = "Alibaba Qwen",
         .repo_id = "mlx-community/Qwen3-ASR-1.7B-8bit",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~2 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"zh", "en", "ja", "ko", "mul"},
         .output_contract = {"text", "segments"},
         .capabilities = {.timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description =
             "Larger MLX Qwen3 ASR checkpoint for higher-quality multilingual file transcription."},
        {.id = "mlx-fireredasr2-aed",
         .label = "FireRedASR2 AED (MLX)",
         .provider = "Xiaohongshu",
         .repo_id = "mlx-community/FireRedASR2-AED-mlx",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~2.6 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"zh", "en"},
         .output_contract = {"text"},
         .capabilities = {.timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description = "Chinese and English conformer-decoder ASR through mlx-audio."},
        {.id = "mlx-vibevoice-asr-bf16",
         .label = "VibeVoice ASR 9B (MLX)",
         .provider = "Microsoft",
         .repo_id = "mlx-community/VibeVoice-ASR-bf16",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "MIT",
         .size_hint_label = "~18 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"en", "zh"},
         .output_contract = {"text", "segments"},
         .capabilities = {.speaker_labels = true,
                          .timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description = "Large MLX ASR model with timestamp and diarization-oriented outputs for "
                        "long-form file transcription."},
        {.id = "mlx-nemotron-asr-streaming-0.6b",
         .label = "Nemotron 3.5 ASR Streaming 0.6B (MLX)",
         .provider = "NVIDIA",
         .repo_id = "mlx-community/nemotron-3.5-asr-streaming-0.6b",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "NVIDIA Open Model License",
         .size_hint_label = "~800 MB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"en", "es", "de", "fr", "it", "ar", "ja", "ko", "pt", "ru", "hi", "zh",
                       "vi", "he", "nl", "cs", "da", "pl", "no", "sv", "th", "tr", "bg", "el",
                       "et", "fi", "hr", "hu", "lt", "lv", "ro", "sk", "uk", "mt"},
         .output_contract = {"text"},
         .capabilities = {.timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description = "Streaming FastConformer-RNNT multilingual ASR through mlx-audio."},
        {.id = "mlx-mega-asr",
         .label = "Mega-ASR 8-bit (MLX)",
         .provider = "Mega-ASR",
         .repo_id = "mlx-community/Mega-ASR-8bit",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Apache-2.0",
         .size_hint_label = "~1.1 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Asr,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"en", "zh"},
         .output_contract = {"text"},
         .capabilities = {.timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description =
             "Quantized Mega-ASR for English and Mandarin file transcription through mlx-audio."},
        {.id = "pyannote-community-1",
         .label = "PyAnnote Community-1",
         .provider = "pyannote",
         .repo_id = "pyannote/speaker-diarization-community-1",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "CC-BY-4.0",
         .size_hint_label = "~350 MB",
         .gated = true,
         .downloadable = true,
         .task = SpeechAnalysisTask::Diarization,
         .engine = SpeechAnalysisEngine::Pyannote,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::RequiresHfToken,
         .languages = {"mul"},
         .output_contract = {"speaker_turns", "rttm"},
         .capabilities = {.speaker_labels = true,
                          .timestamps = true,
                          .requires_hf_token = true,
                          .requires_cloud_gpu_validation = true},
         .description = "Default open-source pyannote diarization adapter for speaker turns."},
        {.id = "pyannote-3-1",
         .label = "PyAnnote 3.1",
         .provider = "pyannote",
         .repo_id = "pyannote/speaker-diarization-3.1",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "MIT",
         .size_hint_label = "~450 MB",
         .gated = true,
         .downloadable = true,
         .task = SpeechAnalysisTask::Diarization,
         .engine = SpeechAnalysisEngine::Pyannote,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::RequiresHfToken,
         .languages = {"mul"},
         .output_contract = {"speaker_turns", "rttm"},
         .capabilities = {.speaker_labels = true,
                          .timestamps = true,
                          .requires_hf_token = true,
                          .requires_cloud_gpu_validation = true},
         .description = "Legacy gated pyannote 3.1 speaker diarization pipeline."},
        {.id = "mlx-sortformer-4spk-v1",
         .label = "Sortformer 4spk v1 (MLX)",
         .provider = "NVIDIA",
         .repo_id = "mlx-community/diar_sortformer_4spk-v1-fp16",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = std::nullopt,
         .size_hint_label = "~180 MB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Diarization,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"mul"},
         .output_contract = {"speaker_turns"},
         .capabilities = {.speaker_labels = true,
                          .timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description = "MLX Sortformer diarization adapter for up to four speakers."},
        {.id = "mlx-sortformer-4spk-v2-1",
         .label = "Sortformer 4spk v2.1 (MLX)",
         .provider = "NVIDIA",
         .repo_id = "mlx-community/diar_streaming_sortformer_4spk-v2.1-fp16",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = std::nullopt,
         .size_hint_label = "~250 MB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Diarization,
         .engine = SpeechAnalysisEngine::Mlx,
         .runtime = SpeechAnalysisRuntime::MlxNative,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"mul"},
         .output_contract = {"speaker_turns"},
         .capabilities = {.speaker_labels = true,
                          .timestamps = true,
                          .requires_trust_remote_code = true,
                          .supports_mlx = true},
         .description = "Streaming MLX Sortformer v2.1 diarization adapter with AOSC compression."},
        {.id = "reverb-diarization-v2",
         .label = "Revai Reverb Diarization V2",
         .provider = "Revai",
         .repo_id = "Revai/reverb-diarization-v2",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "Custom / gated",
         .size_hint_label = "~430 MB",
         .gated = true,
         .downloadable = true,
         .task = SpeechAnalysisTask::Diarization,
         .engine = SpeechAnalysisEngine::Reverb,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::RequiresHfToken,
         .languages = {"mul"},
         .output_contract = {"speaker_turns", "rttm"},
         .capabilities = {.speaker_labels = true,
                          .timestamps = true,
                          .requires_hf_token = true,
                          .requires_trust_remote_code = true,
                          .requires_cloud_gpu_validation = true},
         .description = "Revai Reverb V2 diarization adapter built around pyannote-style output."},
        {.id = "whisper-diarization",
         .label = "Whisper Diarization",
         .provider = "WhisperX",
         .repo_id = "Systran/faster-whisper-large-v3",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "MIT",
         .size_hint_label = "~3 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::AsrDiarization,
         .engine = SpeechAnalysisEngine::WhisperDiarization,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::RequiresModelDownload,
         .languages = {"mul"},
         .output_contract = {"text", "segments", "speaker_turns", "speaker_segments"},
         .capabilities = {.speaker_labels = true,
                          .timestamps = true,
                          .word_timestamps = true,
                          .requires_trust_remote_code = true,
                          .requires_cloud_gpu_validation = true},
         .description = "WhisperX ASR with speaker diarization through the Python sidecar."},
        {.id = "onnx-tessaly-diarization",
         .label = "Tessaly ONNX Diarization",
         .provider = "tessaly",
         .repo_id = "Wespeaker/wespeaker-voxceleb-resnet34",
         .source_kind = SpeechAnalysisSourceKind::LocalOnnxBundle,
         .license_label = std::nullopt,
         .size_hint_label = "~170 MB",
         .gated = false,
         .downloadable = false,
         .task = SpeechAnalysisTask::Diarization,
         .engine = SpeechAnalysisEngine::OnnxRuntime,
         .runtime = SpeechAnalysisRuntime::OnnxCpu,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"mul"},
         .output_contract = {"speaker_turns", "rttm"},
         .capabilities = {.speaker_labels = true, .timestamps = true, .supports_onnx = true},
         .description = "ONNX diarization pipeline using Silero VAD, WeSpeaker ResNet34 "
                        "embeddings, and AHC clustering."},
        {.id = "no_emotion",
         .label = "No Emotion Labels",
         .provider = "Wim Dax",
         .repo_id = std::nullopt,
         .source_kind = SpeechAnalysisSourceKind::BuiltIn,
         .license_label = std::nullopt,
         .size_hint_label = std::nullopt,
         .gated = false,
         .downloadable = false,
         .task = SpeechAnalysisTask::Emotion,
         .engine = SpeechAnalysisEngine::CurrentDictation,
         .runtime = SpeechAnalysisRuntime::InProcess,
         .readiness = SpeechAnalysisReadiness::BuiltIn,
         .languages = {"mul"},
         .output_contract = {"none"},
         .capabilities = {},
         .description = "Skips speech emotion recognition during file transcription."},
        {.id = "emotion2vec-plus-large",
         .label = "emotion2vec+ Large",
         .provider = "emotion2vec",
         .repo_id = "emotion2vec/emotion2vec_plus_large",
         .source_kind = SpeechAnalysisSourceKind::HuggingFace,
         .license_label = "emotion2vec License",
         .size_hint_label = "~1.8 GB",
         .gated = false,
         .downloadable = true,
         .task = SpeechAnalysisTask::Emotion,
         .engine = SpeechAnalysisEngine::Funasr,
         .runtime = SpeechAnalysisRuntime::PythonSidecar,
         .readiness = SpeechAnalysisReadiness::Ready,
         .languages = {"en", "zh"},
         .output_contract = {"emotion"},
         .capabilities = {},
         .description = "Speech emotion recognition over eight classes (angry, disgusted, fearful, "
                        "happy, neutral, other, sad, surprised) through FunASR."},
    };
    return kRows;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
    // An absent value stays absent and does not become an empty string. The first branch is
    // spelled out as an optional because std::string and std::nullopt share no common type, and
    // the conditional would not compile.
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

std::vector<std::string> owned(const std::vector<std::string_view>& texts) {
    // The two iterators select the range constructor, since they do not convert to std::string. It
    // builds each string in place, which matters because the conversion from string_view is
    // explicit.
    return {texts.begin(), texts.end()};
}

// Turns a table row into a descriptor that owns its text. Values are copied as they stand; only
// source_url and installed are worked out. Listing and lookup both go through it, so a model has
// the same values either way.
SpeechAnalysisModelDescriptor construct(const CatalogRow& row) {
    std::optional<std::string> source_url;
    // The id test comes before the repository test because this row has a repo_id too; the other
    // way round this branch would never be reached.
    if (row.id == kTessalyId) {
        source_url = models::hugging_face_base_url() + "/" + std::string(kTessalyPage);
    } else if (row.repo_id) {
        // The slash is added here, so a base ending in one would give two in a row. For
        // "granite-speech-4-1-2b" the link is the base followed by
        // "/ibm-granite/granite-speech-4.1-2b": it comes from the repo_id, not from the id, which
        // is spelled differently. A row with no repo_id takes neither branch and keeps an empty
        // source_url.
        source_url = models::hugging_face_base_url() + "/" + std::string(*row.repo_id);
    }
    // The initializers follow the member order of the descriptor, which is not that of the row:
    // size_hint_label comes after installed here, and description before readiness. installed is
    // true for BuiltIn rows only; a Tessaly descriptor, for example, starts with installed and
    // downloadable both false. source_url is moved because the local is not needed afterwards.
    return {.id = std::string(row.id),
            .label = std::string(row.label),
            .provider = std::string(row.provider),
            .repo_id = owned(row.repo_id),
            .source_kind = row.source_kind,
            .source_url = std::move(source_url),
            .license_label = owned(row.license_label),
            .gated = row.gated,
            .downloadable = row.downloadable,
            .installed = row.source_kind == SpeechAnalysisSourceKind::BuiltIn,
            .size_hint_label = owned(row.size_hint_label),
            .task = row.task,
            .engine = row.engine,
            .runtime = row.runtime,
            .description = std::string(row.description),
            .readiness = row.readiness,
            .supported_languages = owned(row.languages),
            .output_contract = owned(row.output_contract),
            .capabilities = row.capabilities};
}

// Uses the enumerator's number as an index into the names of its type. The names must therefore
// stand in the order of the enumerators, which must count up from 0 without gaps. A new enumerator
// in the middle needs its name in the same place, or the ones after it get the wrong text.
template <typename Enum>
std::string_view wire_name(Enum value) {
    // at() checks the index, so an enumerator without a name raises an error instead of reading
    // past the table.
    return bindings::EnumNames<Enum>::names.at(static_cast<std::size_t>(value));
}

}  // namespace

// The named functions are the way in for other code, since wire_name is local to this file. Each
// one picks its table of names by the parameter type alone.
std::string_view source_kind_name(SpeechAnalysisSourceKind kind) {
    return wire_name(kind);
}

std::string_view task_name(SpeechAnalysisTask task) {
    return wire_name(task);
}

std::string_view engine_name(SpeechAnalysisEngine engine) {
    return wire_name(engine);
}

std::string_view runtime_name(SpeechAnalysisRuntime runtime) {
    return wire_name(runtime);
}

std::string_view readiness_name(SpeechAnalysisReadiness readiness) {
    return wire_name(readiness);
}

// Returns all rows, the BuiltIn ones included, in table order. Each call builds new descriptors
// that the caller owns and may change without touching the table.
std::vector<SpeechAnalysisModelDescriptor> speech_analysis_catalog_rows() {
    std::vector<SpeechAnalysisModelDescriptor> rows;
    rows.reserve(catalog_table().size());
    for (const auto& row : catalog_table()) {
        rows.push_back(construct(row));
    }
    return rows;
}

// Looks an id up in the table and builds a descriptor for the match alone. An unknown or empty id
// gives nullopt, a normal answer that the caller has to handle. The scan is linear and in table
// order.
std::optional<SpeechAnalysisModelDescriptor> find_speech_analysis_model(std::string_view id) {
    const auto& table = catalog_table();
    // The projection compares the id member with the whole text. A match by prefix would go wrong
    // here: "mlx-qwen3-asr" is the start of "mlx-qwen3-asr-0.6b", which stands earlier in the
    // table.
    const auto found = std::ranges::find(table, id, &CatalogRow::id);
    if (found == table.end()) {
        return std::nullopt;
    }
    return construct(*found);
}

// Writes the descriptor through the shared writer, so the member names and their order are not set
// here. ordered_json keeps members in the order they were written; plain nlohmann::json would sort
// them by key.
nlohmann::ordered_json descriptor_json(const SpeechAnalysisModelDescriptor& descriptor) {
    return *bindings::write_json_value(descriptor);
}

// The member form of the lookup, for callers that hold a catalog object; it reads the same static
// table and uses no state of the object.
std::optional<SpeechAnalysisModelDescriptor> AppSpeechAnalysisCatalog::find_speech_analysis_model(
    std::string_view id) const {
    // The namespace is needed: inside the class the plain name finds this member first, and the
    // call would repeat itself without end.
    return speech_analysis::find_speech_analysis_model(id);
}

// Forwards to the free function of the same name, qualified for the same reason as the lookup. The
// descriptor passed in is const and is not changed here; a result comes back as a separate
// descriptor, or as nullopt when there is none.
std::optional<SpeechAnalysisModelDescriptor>
AppSpeechAnalysisCatalog::resolve_speech_analysis_model_paths(
    const SpeechAnalysisModelDescriptor& descriptor) const {
    return speech_analysis::resolve_speech_analysis_model_paths(descriptor);
}

}  // namespace wim_dax::speech_analysis
