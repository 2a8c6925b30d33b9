/*
 * Turns a fixed table of speech models into the ModelInfo records that the rest of the program
 * works with. builtin_models walks the table in order, and for each row model_of copies the plain
 * fields and derives the others: the URL from the row's kind of source, the digest from the
 * caller's map, the recommendation from the memory size and speech support in the options, and the
 * languages from a list. The table is constant, and what depends on the machine comes in through
 * CatalogOptions. Rows of the two hub kinds hold no location; their details live in other tables
 * under the same id, which must therefore stay in step with this one.
 */
#include "models/model_catalog.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "models/hub_checkpoint_source.h"
#include "models/model_sources.h"
#include "models/pinned_hub_source.h"

namespace wim_dax::models {
namespace {

using Languages = std::vector<std::string>;

// HubFiles: the files of a pinned hub commit, one by one (see pinned_hub_source.h);
// HubCheckpoint: the maker's checkpoint, made into the engine's file (see
// hub_checkpoint_source.h), unless, for Whisper, a mirror of the ggml files is set.
enum class Source { None, Whisper, Archive, Snapshot, HubFiles, HubCheckpoint };

// One model as written in the table. The fields are filled by position, so adding or moving one
// means editing every row. The id is the key for each lookup here and in the hub tables, and must
// be unique, since a search stops at the first match.
struct Row {
    std::string_view id;
    std::string_view name;
    std::string_view description;
    EngineType engine;
    // With `directory` set this names a folder, otherwise a single file.
    std::string_view filename;  // the family folder for snapshot rows
    Source source;
    // Read for archive and snapshot rows and left empty in the others, which are found by id, or
    // for Source::Whisper by id and filename.
    std::string_view location;  // archive path or repository id
    std::uint64_t size_mb;
    float accuracy;
    float speed;
    // True where the model is a folder of files. An archive row can be either: breeze-asr is a
    // single .bin file, while the .tar.gz rows are folders.
    bool directory;
    bool translation;
    // Null means that languages_of picks the list, not that the languages are unknown.
    const Languages* languages;
};

// These lists are vectors filled while the program's static objects are being set up, and the rows
// hold their addresses. A static initialiser in another source file must not build the catalogue,
// as it could run before they are filled.
const Languages kEnglish{"en"};
// Chinese is listed as plain "zh" and also by script, simplified (zh-Hans) and traditional
// (zh-Hant), as in the Whisper list.
const Languages kSenseVoice{"zh", "zh-Hans", "zh-Hant", "en", "yue", "ja", "ko"};
const Languages kNemotron{"en", "es", "de", "fr", "it", "ar", "ja", "ko", "pt", "ru", "hi", "zh",
                          "vi", "he", "nl", "cs", "da", "pl", "no", "sv", "th", "tr", "bg", "el",
                          "et", "fi", "hr", "hu", "lt", "lv", "ro", "sk", "uk", "mt"};
const Languages kRussian{"ru"};
const Languages kQwen{"zh", "en", "ja", "ko", "mul"};
const Languages kVoxtral3b{"en", "fr", "de", "es", "it", "pt", "nl", "hi"};
const Languages kVoxtral4b{"ar", "de", "en", "es", "fr", "hi", "it",
                           "nl", "pt", "zh", "ja", "ko", "ru"};
const Languages kChineseEnglish{"zh", "en"};
// The same two codes as kChineseEnglish in the other order. Each row's list is handed on in the
// order written, so the two are not interchangeable.
const Languages kEnglishChinese{"en", "zh"};
const Languages kJapanese{"ja"};
const Languages kGranite4{"en", "fr", "de", "es", "pt", "ja"};
const Languages kGranite41{"en", "fr", "de", "es", "pt"};
// "mul" is the ISO 639 code for multiple languages. It stands alone here, so code that looks for a
// particular language in such a row's list will not find it.
const Languages kMany{"mul"};

using E = EngineType;
using S = Source;

// clang-format off
const Row kRows[] = {
    {"apple-speech-analyzer", "Built-in (Whisper Base)", "Whisper Base, built into Wim Dax and run on this computer. Wim Dax fetches it once, by itself.", E::AppleSpeech, "apple-speech-analyzer", S::None, "", 0, 0.78f, 0.85f, false, false, nullptr},
    {"apple-speech-progressive", "Built-in (Whisper Base, progressive)", "Whisper Base, built into Wim Dax and run on this computer, with words shown while you speak. Wim Dax fetches it once, by itself.", E::AppleSpeechStreaming, "apple-speech-progressive", S::None, "", 0, 0.76f, 0.9f, false, false, nullptr},
    {"tiny", "Whisper Tiny", "Fastest multilingual Whisper model.", E::Whisper, "ggml-tiny.bin", S::HubCheckpoint, "", 75, 0.45f, 0.98f, false, true, nullptr},
    {"tiny.en", "Whisper Tiny (English)", "Fastest English-only Whisper model.", E::Whisper, "ggml-tiny.en.bin", S::HubCheckpoint, "", 75, 0.47f, 0.99f, false, false, &kEnglish},
    {"base", "Whisper Base", "Fast multilingual Whisper model.", E::Whisper, "ggml-base.bin", S::HubCheckpoint, "", 142, 0.52f, 0.94f, false, true, nullptr},
    {"base.en", "Whisper Base (English)", "Fast English-only Whisper model.", E::Whisper, "ggml-base.en.bin", S::HubCheckpoint, "", 142, 0.55f, 0.95f, false, false, &kEnglish},
    {"small", "Whisper Small", "Fast and fairly accurate.", E::Whisper, "ggml-small.bin", S::HubCheckpoint, "", 487, 0.6f, 0.85f, false, true, nullptr},
    {"small.en", "Whisper Small (English)", "Balanced English-only model with strong speed and quality.", E::Whisper, "ggml-small.en.bin", S::HubCheckpoint, "", 487, 0.64f, 0.86f, false, false, &kEnglish},
    {"medium", "Whisper Medium", "Good accuracy, medium speed", E::Whisper, "ggml-medium.bin", S::HubCheckpoint, "", 1500, 0.75f, 0.6f, false, true, nullptr},
    {"medium.en", "Whisper Medium (English)", "High-quality English-only Whisper model.", E::Whisper, "ggml-medium.en.bin", S::HubCheckpoint, "", 1500, 0.78f, 0.62f, false, false, &kEnglish},
    {"whisper-medium-q4_1", "Whisper Medium Q4_1", "Preserved local Whisper Medium Q4_1 model, mirrored to Hugging Face for recovery.", E::Whisper, "whisper-medium-q4_1.bin", S::HubCheckpoint, "", 469, 0.74f, 0.68f, false, true, nullptr},
    {"turbo", "Whisper Turbo", "Balanced accuracy and speed.", E::Whisper, "ggml-large-v3-turbo.bin", S::HubCheckpoint, "", 1600, 0.8f, 0.4f, false, false, nullptr},
    {"large", "Whisper Large", "Good accuracy, but slow.", E::Whisper, "ggml-large-v3-q5_0.bin", S::Whisper, "", 1100, 0.85f, 0.3f, false, true, nullptr},
    {"breeze-asr", "Breeze ASR", "Optimized for Taiwanese Mandarin. Code-switching support.", E::Whisper, "breeze-asr-q5_k.bin", S::Archive, "stt/breeze/breeze-asr-q5_k.bin", 1080, 0.85f, 0.35f, false, false, nullptr},
    {"parakeet-tdt-0.6b-v2", "Parakeet V2", "English only. The best model for English speakers.", E::Parakeet, "parakeet-tdt-0.6b-v2-int8", S::Archive, "stt/parakeet/parakeet-v2-int8.tar.gz", 473, 0.85f, 0.85f, true, false, &kEnglish},
    {"parakeet-tdt-0.6b-v3", "Parakeet V3", "Fast and accurate. Supports 25 European languages.", E::Parakeet, "parakeet-tdt-0.6b-v3-int8", S::HubCheckpoint, "", 689, 0.8f, 0.85f, true, false, nullptr},
    {"moonshine-base", "Moonshine Base", "Very fast, English only. Handles accents well.", E::Moonshine, "moonshine-base", S::HubFiles, "", 58, 0.7f, 0.9f, true, false, &kEnglish},
    {"moonshine-tiny-streaming-en", "Moonshine V2 Tiny", "Ultra-fast, English only", E::MoonshineStreaming, "moonshine-tiny-streaming-en", S::Archive, "stt/moonshine/moonshine-tiny-streaming-en.tar.gz", 31, 0.55f, 0.95f, true, false, &kEnglish},
    {"moonshine-small-streaming-en", "Moonshine V2 Small", "Fast, English only. Good balance of speed and accuracy.", E::MoonshineStreaming, "moonshine-small-streaming-en", S::Archive, "stt/moonshine/moonshine-small-streaming-en.tar.gz", 100, 0.65f, 0.9f, true, false, &kEnglish},
    {"moonshine-medium-streaming-en", "Moonshine V2 Medium", "English only. High quality.", E::MoonshineStreaming, "moonshine-medium-streaming-en", S::Archive, "stt/moonshine/moonshine-medium-streaming-en.tar.gz", 192, 0.75f, 0.8f, true, false, &kEnglish},
    {"sense-voice-int8", "SenseVoice", "Very fast. Chinese, English, Japanese, Korean, Cantonese.", E::SenseVoice, "sense-voice-int8", S::Archive, "stt/sensevoice/sense-voice-int8.tar.gz", 160, 0.65f, 0.95f, true, false, &kSenseVoice},
    {"gigaam-v3-e2e-ctc", "GigaAM v3", "Russian speech recognition. Fast and accurate.", E::GigaAM, "gigaam-v3-e2e-ctc", S::Archive, "stt/gigaam/giga-am-v3.tar.gz", 225, 0.85f, 0.75f, true, false, &kRussian},
    {"mlx-whisper-large-v3-turbo", "Whisper Large V3 Turbo (MLX)", "MLX-accelerated Whisper served through the shared mlx-audio sidecar.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/whisper-large-v3-turbo-asr-fp16", 3200, 0.9f, 0.8f, true, false, nullptr},
    {"mlx-distil-whisper-large-v3", "Distil-Whisper Large V3 (MLX)", "Fast MLX Distil-Whisper transcription via mlx-audio.", E::MlxAudioStt, "MLX", S::Snapshot, "distil-whisper/distil-large-v3", 3000, 0.84f, 0.92f, true, false, &kEnglish},
    {"mlx-qwen3-asr", "Qwen3 ASR (MLX)", "Qwen3 ASR running inside mlx-audio for multilingual STT.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/Qwen3-ASR-1.7B-8bit", 2000, 0.9f, 0.78f, true, false, &kQwen},
    {"mlx-parakeet-v3", "Parakeet V3 (MLX)", "MLX Parakeet served over the shared mlx-audio transcription API.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/parakeet-tdt-0.6b-v3", 1300, 0.88f, 0.82f, true, false, nullptr},
    {"mlx-voxtral-mini-3b", "Voxtral Mini 3B (MLX)", "Local Voxtral Mini 3B transcription from the shared mlx-audio runtime.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/Voxtral-Mini-3B-2507-bf16", 6000, 0.9f, 0.7f, true, false, &kVoxtral3b},
    {"mlx-voxtral-mini-4b-realtime", "Voxtral Mini 4B Realtime (MLX)", "Streaming Voxtral realtime transcription through the shared mlx-audio runtime.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/Voxtral-Mini-4B-Realtime-2602-4bit", 3000, 0.92f, 0.88f, true, false, &kVoxtral4b},
    {"mlx-qwen3-asr-0.6b", "Qwen3 ASR 0.6B (MLX)", "Smaller Qwen3 ASR checkpoint for multilingual transcription.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/Qwen3-ASR-0.6B-8bit", 900, 0.86f, 0.88f, true, false, &kQwen},
    {"mlx-fireredasr2-aed", "FireRedASR2 AED (MLX)", "Chinese and English conformer-decoder ASR through the shared mlx-audio runtime.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/FireRedASR2-AED-mlx", 2600, 0.87f, 0.62f, true, false, &kChineseEnglish},
    {"mlx-vibevoice-asr-bf16", "VibeVoice ASR 9B (MLX)", "Large ASR model with timestamp and diarization-oriented outputs; best for longer files, not low-latency dictation.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/VibeVoice-ASR-bf16", 18000, 0.9f, 0.35f, true, false, &kEnglishChinese},
    {"mlx-nemotron-asr-streaming-0.6b", "Nemotron 3.5 ASR Streaming 0.6B (MLX)", "Streaming FastConformer-RNNT multilingual ASR (33 languages) for low-latency dictation.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/nemotron-3.5-asr-streaming-0.6b", 800, 0.89f, 0.92f, true, false, &kNemotron},
    {"mlx-mega-asr", "Mega-ASR 8-bit (MLX)", "Quantized Mega-ASR for English and Mandarin transcription through the shared mlx-audio runtime.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/Mega-ASR-8bit", 1100, 0.88f, 0.74f, true, false, &kEnglishChinese},
    {"mlx-parakeet-tdt-ctc-110m", "Parakeet TDT/CTC 110M (MLX)", "Lightweight English Parakeet checkpoint for low-footprint transcription.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/parakeet-tdt_ctc-110m", 440, 0.0f, 0.0f, true, false, &kEnglish},
    {"mlx-parakeet-tdt-1.1b", "Parakeet TDT 1.1B (MLX)", "Larger English Parakeet checkpoint for accuracy-oriented transcription.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/parakeet-tdt-1.1b", 4100, 0.0f, 0.0f, true, false, &kEnglish},
    {"mlx-parakeet-tdt-ctc-0.6b-ja", "Parakeet TDT/CTC 0.6B Japanese (MLX)", "Japanese Parakeet checkpoint served through the shared mlx-audio runtime.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/parakeet-tdt_ctc-0.6b-ja", 2400, 0.0f, 0.0f, true, false, &kJapanese},
    {"mlx-granite-4.0-1b-speech-8bit", "IBM Granite 4.0 1B Speech (8-bit MLX)", "Ranked #1 in Wim Dax's 35-clip Live STT benchmark with 0.9% weighted WER.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/granite-4.0-1b-speech-8bit", 2772, 0.99f, 0.9f, true, false, &kGranite4},
    {"mlx-granite-speech-4.1-2b-nar", "IBM Granite Speech 4.1 2B NAR (MLX)", "Non-autoregressive Granite Speech 4.1 model for English, French, German, Spanish, and Portuguese.", E::MlxAudioStt, "MLX", S::Snapshot, "mlx-community/granite-speech-4.1-2b-nar-mlx", 4303, 0.0f, 0.0f, true, false, &kGranite41},
    {"gemma4-e2b-audio-mlx", "Gemma 4 E2B Audio 4-bit (MLX)", "Quantized Gemma 4 E2B multimodal ASR through cached mlx-vlm.", E::GemmaAudioStt, "GemmaMLX", S::Snapshot, "mlx-community/gemma-4-e2b-it-4bit", 2620, 0.87f, 0.62f, true, false, &kMany},
    {"gemma4-e2b-audio", "Gemma 4 E2B Audio", "Google Gemma 4 E2B multimodal ASR through a cached Transformers sidecar.", E::GemmaAudioStt, "Gemma", S::Snapshot, "google/gemma-4-E2B-it", 5100, 0.88f, 0.35f, true, false, &kMany},
    {"gemma4-e4b-audio", "Gemma 4 E4B Audio", "Google Gemma 4 E4B multimodal ASR through a cached Transformers sidecar.", E::GemmaAudioStt, "Gemma", S::Snapshot, "google/gemma-4-E4B-it", 8000, 0.9f, 0.25f, true, false, &kMany},
    {"higgs-audio-v3-stt", "Higgs Audio v3 STT", "Whisper-Large-v3 encoder plus Qwen3 decoder ASR served from a cached Transformers sidecar. Shares its download with File ASR.", E::HiggsAudioStt, "Higgs", S::Snapshot, "bosonai/higgs-audio-v3-stt", 5100, 0.82f, 0.25f, true, false, &kEnglish},
};
// clang-format on

// Rows whose language list is left empty above take the Whisper list, except the two European
// rows, which take that list.
const Languages& languages_of(const Row& row) {
    // An explicit list wins, so the id checks below matter just for rows whose pointer is null.
    if (row.languages != nullptr) {
        return *row.languages;
    }
    // Matched by id, so a renamed row would fall through to the much longer Whisper list without
    // any error. The similar "parakeet-tdt-0.6b-v2" never gets here, because its row names
    // kEnglish.
    if (row.id == "parakeet-tdt-0.6b-v3" || row.id == "mlx-parakeet-v3") {
        return european_languages();
    }
    return whisper_languages();
}

// Gives the address stored in ModelInfo::url. For rows of the hub kinds this is normally the page
// of the pinned repository, not one file, because such a model is made of several files fetched
// separately.
std::optional<std::string> url_of(const Row& row) {
    switch (row.source) {
        // The built-in speech rows: there is nothing for the catalogue to point at.
        case Source::None:
            return std::nullopt;
        case Source::Whisper:
            return whisper_model_url(row.id, row.filename);
        case Source::Archive:
            return stt_model_archive_url(row.location);
        case Source::Snapshot:
            return snapshot_url(row.location);
        case Source::HubFiles:
            // Dereferenced without a test, which relies on a rule: each HubFiles row needs an
            // entry with the same id among the pinned hub sources. Add that entry together with
            // the row.
            return pinned_hub_page_url(*pinned_hub_source(row.id));
        case Source::HubCheckpoint:
            // The engine is checked because the mirror holds ggml files, which are Whisper's. The
            // Parakeet row goes straight to its checkpoint's page.
            if (row.engine == EngineType::Whisper) {
                // A configured mirror takes precedence over the maker's repository; with none set,
                // the result is empty and control drops to the page below.
                if (auto mirrored = whisper_mirror_url(row.id, row.filename)) {
                    return mirrored;
                }
            }
            // Relies on hub_checkpoint_source finding the id. Giving a row this source without an
            // entry in that table would dereference null here, for Whisper rows as soon as no
            // mirror is set.
            return pinned_hub_page_url(hub_checkpoint_source(row.id)->checkpoint);
    }
    // The cases above cover each enumerator and return. Having no default lets a compiler with
    // switch warnings enabled point out a newly added Source.
    return std::nullopt;
}

// The expected SHA-256 of a row's archive, taken from the map the caller passed in the options.
std::optional<std::string> digest_of(const Row& row, const ArchiveDigests& digests) {
    // A single digest fits a single archive. Checkpoint rows have one digest per file, kept in
    // their own table, so they get none here even if the map has an entry under their id.
    if (row.source != Source::Archive) {
        return std::nullopt;
    }
    const auto found = digests.find(row.id);
    // An empty entry counts the same as a missing one, so ModelInfo::sha256 is either unset or
    // holds text, and is never an empty string.
    if (found == digests.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

// Two rows can be recommended at once: with speech support available and 8 GiB of memory, both
// "apple-speech-analyzer" and "small" are marked.
bool recommended_here(const Row& row, const CatalogOptions& options) {
    // Decided before the memory rule, which compares ids of Whisper models and would never match
    // this one. The progressive variant has no such case and is therefore not recommended.
    if (row.id == "apple-speech-analyzer") {
        return options.apple_speech_available;
    }
    return row.id == recommended_whisper_model(options.total_memory_bytes);
}

// Builds a fresh record from one row, so callers may change what they get without touching the
// table.
ModelInfo model_of(const Row& row, const CatalogOptions& options) {
    // These rows have no download of their own, so they count as downloaded exactly when the
    // options say that speech support is available. Other rows start as not downloaded, whatever
    // is on the disk.
    const bool system =
        row.engine == EngineType::AppleSpeech || row.engine == EngineType::AppleSpeechStreaming;
    std::string filename(row.filename);
    // Snapshot models sit in a family folder with the repository id below it: "MLX" and
    // "mlx-community/Qwen3-ASR-0.6B-8bit" become "MLX/mlx-community/Qwen3-ASR-0.6B-8bit". The id's
    // own slash makes a further folder level, which keeps equal model names from different owners
    // apart.
    if (row.source == Source::Snapshot) {
        filename += "/" + std::string(row.location);
    }
    return ModelInfo{
        .id = std::string(row.id),
        .name = std::string(row.name),
        .description = std::string(row.description),
        .filename = std::move(filename),
        .url = url_of(row),
        .sha256 = digest_of(row, options.digests),
        .size_mb = row.size_mb,
        .is_downloaded = system && options.apple_speech_available,
        .is_directory = row.directory,
        .engine_type = row.engine,
        .accuracy_score = row.accuracy,
        .speed_score = row.speed,
        .supports_translation = row.translation,
        .is_recommended = recommended_here(row, options),
        .supported_languages = languages_of(row),
    };
}

}  // namespace

// The fallback for rows without a list, including some that are not Whisper models.
const std::vector<std::string>& whisper_languages() {
    // Built on the first call and shared afterwards, so the returned reference stays valid. Codes
    // follow Whisper's own set, such as "jw" for Javanese where ISO 639 has "jv"; correcting one
    // would break the match with the model's language tokens.
    static const Languages languages{
        "en", "zh", "zh-Hans", "zh-Hant", "de",  "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl",
        "ca", "nl", "ar",      "sv",      "it",  "id", "hi", "fi", "vi", "he", "uk", "el", "ms",
        "cs", "ro", "da",      "hu",      "ta",  "no", "th", "ur", "hr", "bg", "lt", "la", "mi",
        "ml", "cy", "sk",      "te",      "fa",  "lv", "bn", "sr", "az", "sl", "kn", "et", "mk",
        "br", "eu", "is",      "hy",      "ne",  "mn", "bs", "kk", "sq", "sw", "gl", "mr", "pa",
        "si", "km", "sn",      "yo",      "so",  "af", "oc", "ka", "be", "tg", "sd", "gu", "am",
        "yi", "lo", "uz",      "fo",      "ht",  "ps", "tk", "nn", "mt", "sa", "lb", "my", "bo",
        "tl", "mg", "as",      "tt",      "haw", "ln", "ha", "ba", "jw", "su", "yue"};
    return languages;
}

// The 25 languages of Parakeet V3, shared by its native and MLX rows.
const std::vector<std::string>& european_languages() {
    static const Languages languages{"bg", "hr", "cs", "da", "nl", "en", "et", "fi", "fr",
                                     "de", "el", "hu", "it", "lv", "lt", "mt", "pl", "pt",
                                     "ro", "sk", "sl", "es", "sv", "ru", "uk"};
    return languages;
}

// Starts as an empty map. Digests become part of the catalogue when the caller fills
// CatalogOptions::digests, keyed by model id.
ArchiveDigests builtin_archive_digests() {
    return {};
}

// Chooses between two ids that must both exist as rows, because recommended_here compares them
// with the row's id.
std::string_view recommended_whisper_model(std::uint64_t total_memory_bytes) {
    // Small holds about 1 GiB while it runs and still keeps pace with speech on a processor;
    // below 4 GiB that leaves too little for the desktop, and Base is quicker.
    constexpr std::uint64_t kSmallNeeds = 4ull << 30;
    // The limit itself counts as enough: 4294967296 bytes gives "small", one byte less gives
    // "base". A total of 0, which system_memory_bytes returns when it cannot tell, also leads to
    // "base", the lighter choice.
    return total_memory_bytes >= kSmallNeeds ? "small" : "base";
}

// Physical memory of the machine in bytes, or 0 when the system does not report it.
std::uint64_t system_memory_bytes() {
    // Asked once, on the first call, and kept. Initialising a local static is thread-safe, so
    // several threads may make that first call together.
    static const std::uint64_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page_size = sysconf(_SC_PAGE_SIZE);
        // sysconf returns -1 on failure, and casting that to an unsigned type would give an
        // enormous size, so both values are tested first. The casts come before the multiplication
        // so that it runs in 64 bits even where long has 32. For example, 1000000 pages of 4096
        // bytes give 4096000000, just under the 4 GiB limit for "small".
        return pages > 0 && page_size > 0
                   ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size)
                   : 0;
    }();
    return bytes;
}

// Names the environment variable that applies to a model's download without reading it.
// "sense-voice-int8" gives the variable for archives, while "tiny" and an unknown id both give
// nothing.
std::optional<std::string_view> download_mirror_variable(std::string_view model_id) {
    // Compares the id member of each row, so the whole row is at hand once found.
    const auto row = std::ranges::find(kRows, model_id, &Row::id);
    if (row == std::end(kRows)) {
        return std::nullopt;
    }
    switch (row->source) {
        case Source::Archive:
            return "WIM_DAX_STT_MODELS_BASE_URL";
        // Also covers checkpoint rows, even though a Whisper one may be fetched from a mirror: no
        // variable is named for them here.
        default:
            return std::nullopt;
    }
}

// Computes the whole list anew on each call, so a change in the options or the mirror settings
// shows up in the next call and not in lists already handed out.
std::vector<ModelInfo> builtin_models(const CatalogOptions& options) {
    std::vector<ModelInfo> models;
    models.reserve(std::size(kRows));
    // Keeps the table's order, which is thus the catalogue's order; moving a row moves it for each
    // user of the list.
    for (const Row& row : kRows) {
        models.push_back(model_of(row, options));
    }
    return models;
}

}  // namespace wim_dax::models
