/*
 * Gathers and checks what a run needs before any clip is transcribed. prepare_regression drives
 * the rest: it settles the paths, loads the settings, picks the model id, derives the models
 * folder from the settings path, finds the model on disk and finally reads the manifest. Each step
 * returns either its value or a message, and the first message ends the setup. The order is
 * binding, since the model id may come from the settings and the model lookup needs both the id
 * and the folder.
 */
#include "cli/regression/regression_setup.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <fmt/core.h>

#include "cli/regression/regression_manifest.h"
#include "core/storage/storage_paths.h"
#include "platform/text/trim.h"
#include "settings/field/selected_model.h"
#include "settings/settings_reader.h"
#include "settings/settings_service.h"
#include "stt/engines/file_io.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;
using models::EngineType;

// Stands in for a disk path when a model has no file of its own; the result is not something to
// open.
constexpr std::string_view kAppRuntimePrefix = "app-runtime://";

// The size is spelled out, so it must grow with the table: an extra row does not compile, and a
// missing one would leave a row with an empty id. Ids should be unique because the lookup takes
// the first match, but paths may repeat, as "large" and "large-v3-q5" share one file.
constexpr std::array<RegressionModelSpec, 35> kModels{{
    {"tiny", "ggml-tiny.bin", EngineType::Whisper},
    {"tiny.en", "ggml-tiny.en.bin", EngineType::Whisper},
    {"base", "ggml-base.bin", EngineType::Whisper},
    {"base.en", "ggml-base.en.bin", EngineType::Whisper},
    {"small", "ggml-small.bin", EngineType::Whisper},
    {"small.en", "ggml-small.en.bin", EngineType::Whisper},
    {"medium", "ggml-medium.bin", EngineType::Whisper},
    {"medium.en", "ggml-medium.en.bin", EngineType::Whisper},
    {"turbo", "ggml-large-v3-turbo.bin", EngineType::Whisper},
    {"large", "ggml-large-v3-q5_0.bin", EngineType::Whisper},
    {"large-v3-q5", "ggml-large-v3-q5_0.bin", EngineType::Whisper},
    {"breeze-asr", "breeze-asr-q5_k.bin", EngineType::Whisper},
    {"breeze-asr-q5", "breeze-asr-q5_k.bin", EngineType::Whisper},
    {"whisper-medium-q4_1", "whisper-medium-q4_1.bin", EngineType::Whisper},
    {"parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v2-int8", EngineType::Parakeet},
    {"parakeet-tdt-0.6b-v3", "parakeet-tdt-0.6b-v3-int8", EngineType::Parakeet},
    {"moonshine-base", "moonshine-base", EngineType::Moonshine},
    {"moonshine-tiny-streaming-en", "moonshine-tiny-streaming-en", EngineType::MoonshineStreaming},
    {"moonshine-small-streaming-en", "moonshine-small-streaming-en",
     EngineType::MoonshineStreaming},
    {"moonshine-medium-streaming-en", "moonshine-medium-streaming-en",
     EngineType::MoonshineStreaming},
    {"sense-voice-int8", "sense-voice-int8", EngineType::SenseVoice},
    {"gigaam-v3-e2e-ctc", "gigaam-v3-e2e-ctc", EngineType::GigaAM},
    {"mlx-whisper-large-v3-turbo", "MLX/mlx-community/whisper-large-v3-turbo-asr-fp16",
     EngineType::MlxAudioStt},
    {"mlx-distil-whisper-large-v3", "MLX/distil-whisper/distil-large-v3", EngineType::MlxAudioStt},
    {"mlx-qwen3-asr", "MLX/mlx-community/Qwen3-ASR-1.7B-8bit", EngineType::MlxAudioStt},
    {"mlx-qwen3-asr-0.6b", "MLX/mlx-community/Qwen3-ASR-0.6B-8bit", EngineType::MlxAudioStt},
    {"mlx-fireredasr2-aed", "MLX/mlx-community/FireRedASR2-AED-mlx", EngineType::MlxAudioStt},
    {"mlx-vibevoice-asr-bf16", "MLX/mlx-community/VibeVoice-ASR-bf16", EngineType::MlxAudioStt},
    {"mlx-parakeet-v3", "MLX/mlx-community/parakeet-tdt-0.6b-v3", EngineType::MlxAudioStt},
    {"mlx-voxtral-mini-3b", "MLX/mlx-community/Voxtral-Mini-3B-2507-bf16", EngineType::MlxAudioStt},
    {"mlx-voxtral-mini-4b-realtime", "MLX/mlx-community/Voxtral-Mini-4B-Realtime-2602-4bit",
     EngineType::MlxAudioStt},
    {"mlx-nemotron-asr-streaming-0.6b", "MLX/mlx-community/nemotron-3.5-asr-streaming-0.6b",
     EngineType::MlxAudioStt},
    {"mlx-mega-asr", "MLX/mlx-community/Mega-ASR-8bit", EngineType::MlxAudioStt},
    {"apple-speech-analyzer", "", EngineType::AppleSpeech},
    {"apple-speech-progressive", "", EngineType::AppleSpeechStreaming},
}};

// The error-code overload makes a missing or unreadable path count as false instead of throwing.
bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Both failures name only the manifest's path; the parser's own error is not passed on.
std::expected<std::vector<RegressionEntry>, std::string> read_manifest(const std::string& path) {
    const auto text = stt::engines::read_text_file(path);
    if (!text) {
        return std::unexpected(fmt::format("Failed to read regression manifest '{}'", path));
    }
    auto entries = parse_regression_manifest(*text);
    if (!entries) {
        return std::unexpected(fmt::format("Failed to parse regression manifest '{}'", path));
    }
    return entries;
}

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const RegressionModelSpec> regression_model_table() {
    return kModels;
}

std::expected<ResolvedModel, std::string> resolve_regression_model(std::string_view model_id,
                                                                   const fs::path& models_dir) {
    const auto row = std::ranges::find(kModels, model_id, &RegressionModelSpec::id);
    if (row == kModels.end()) {
        return std::unexpected(fmt::format(
            "Unsupported model '{}'. Add it to regression or pass a model with a known runtime "
            "mapping.",
            model_id));
    }
    if (row->relative_path.empty()) {
        return ResolvedModel{fmt::format("{}{}", kAppRuntimePrefix, model_id), row->engine};
    }
    const fs::path path = models_dir / row->relative_path;
    if (stt::engines::has_metadata(path)) {
        return ResolvedModel{path, row->engine};
    }
    const bool whisper = row->engine == EngineType::Whisper;
    if (whisper) {
        // Whisper models may also lie under their plain id: with "ggml-tiny.bin" absent, "tiny"
        // tries "tiny.bin". The table's path wins when both exist.
        const fs::path fallback = models_dir / fmt::format("{}.bin", model_id);
        if (is_file(fallback)) {
            return ResolvedModel{fallback, row->engine};
        }
    }
    // Names the table's path even when the fallback was tried as well.
    return std::unexpected(
        fmt::format("Model '{}' is selected but the expected {} '{}' does not exist", model_id,
                    whisper ? "file" : "directory", path.string()));
}

fs::path default_regression_settings_path() {
    if (auto path = settings::default_settings_store_path()) {
        return *path;
    }
    return fs::path(".local/share") / core::kAppIdentifier / "settings_store.json";
}

std::expected<settings::AppSettings, std::string> read_regression_settings(
    const fs::path& settings_path) {
    // Only a file that cannot be found yields the defaults. One that is there but fails to read or
    // parse is an error, so a damaged file does not quietly run with default settings.
    if (!stt::engines::has_metadata(settings_path)) {
        return settings::default_settings();
    }
    const auto text = stt::engines::read_text_file(settings_path);
    if (!text) {
        return std::unexpected(
            fmt::format("Failed to read settings file '{}'", settings_path.string()));
    }
    auto record = settings::parse_settings_envelope(*text);
    if (!record) {
        return std::unexpected(
            fmt::format("Failed to parse settings file '{}'", settings_path.string()));
    }
    return record;
}

std::expected<fs::path, std::string> regression_models_dir(const fs::path& settings_path) {
    // A root path is its own parent, so it is refused along with an empty one. "/data/store.json"
    // gives "/data/models/stt", and a bare "store.json" gives the relative "models/stt".
    if (settings_path.empty() || settings_path == settings_path.root_path()) {
        return std::unexpected(
            std::string("Could not determine models directory from settings path"));
    }
    return settings_path.parent_path() / "models" / "stt";
}

std::expected<RegressionSetup, std::string> prepare_regression(const cli::CliArgs& args) {
    if (!args.regression_manifest) {
        return std::unexpected(std::string("Missing --regression-manifest"));
    }
    // `settings`, `model_id`, `model` and `entries` are still empty here and are filled below, so
    // the record is complete only at the final return.
    RegressionSetup setup{
        .settings_path = args.regression_settings_file ? fs::path(*args.regression_settings_file)
                                                       : default_regression_settings_path(),
        .manifest_path = *args.regression_manifest,
        .report_path = args.regression_output.value_or(std::string(kDefaultReportPath)),
        .skip_post_process = args.regression_skip_post_process,
    };
    auto record = read_regression_settings(setup.settings_path);
    if (!record) {
        return std::unexpected(record.error());
    }
    // Must precede the model choice: the argument of value_or is evaluated even when an id was
    // passed, so the settings are read either way.
    setup.settings = settings::SettingsCopy(*record);
    setup.model_id =
        args.regression_model_id.value_or(settings::field::selected_model(*setup.settings));
    // A blank id passed as an argument does not fall back to the settings; it stops here like a
    // blank selection.
    if (text::is_blank(setup.model_id)) {
        return std::unexpected(std::string(
            "No selected model found. Choose a model in Wim Dax or pass --regression-model-id."));
    }
    // The folder follows the settings file, so naming another settings file also changes where
    // models are looked for.
    const auto models_dir = regression_models_dir(setup.settings_path);
    if (!models_dir) {
        return std::unexpected(models_dir.error());
    }
    // Comes before the manifest is read, so a missing model is reported even if the manifest is
    // broken too.
    auto model = resolve_regression_model(setup.model_id, *models_dir);
    if (!model) {
        return std::unexpected(model.error());
    }
    setup.model = std::move(*model);
    auto entries = read_manifest(setup.manifest_path);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    setup.entries = std::move(*entries);
    // Keeps the first entries in manifest order: a limit of 5 cuts 20 to 5, and 0 leaves none. The
    // comparison matters because resize with a larger number would append blank entries.
    if (args.regression_limit && *args.regression_limit < setup.entries.size()) {
        setup.entries.resize(*args.regression_limit);
    }
    return setup;
}

// Counts the entries after the limit was applied, so it shows what will run rather than the
// manifest's length.
std::string regression_banner(const RegressionSetup& setup) {
    return fmt::format("Running regression on {} clips with model '{}'{}\n", setup.entries.size(),
                       setup.model_id, setup.skip_post_process ? " (post-process disabled)" : "");
}

}  // namespace wim_dax::cli::regression
