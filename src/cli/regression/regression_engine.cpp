/*
 * Builds the engine variant for a run from a model path and an engine type, turning each loading
 * failure into a message. load_regression_engine picks the path: in-process engines get a runner
 * from the EngineLoader, while the server-backed and system engines are only checked for
 * availability and described by a few values. GigaAM folders have their file names completed
 * before the loader sees them. The returned engine owns its runner through a unique_ptr, so it can
 * be moved but not copied.
 */
#include "cli/regression/regression_engine.h"

#include <system_error>

#include <fmt/core.h>

#include "cli/regression/regression_mlx_audio.h"
#include "models/engine_support.h"
#include "platform/native_bridge/apple_speech_bridge.h"
#include "platform/text/utf8.h"
#include "stt/engines/file_io.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;
using models::EngineType;

// Default copy options refuse to overwrite, so this also returns false when `to` already exists.
// Errors arrive through the error code and the result, not as exceptions.
bool copy_into_place(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    return fs::copy_file(from, to, ec) && !ec;
}

// Gives the loader's results for the different runner types one error form, with the engine's
// label in front of its message. On success, ownership of the runner moves to the caller.
template <typename Runner>
std::expected<std::unique_ptr<Runner>, std::string> loaded(stt::LoadResult<Runner> result,
                                                           EngineType type) {
    if (!result) {
        return std::unexpected(fmt::format("Failed to load {} model: {}", engine_label(type),
                                           result.error().message()));
    }
    return std::move(*result);
}

// No model is loaded here: the engine keeps the server address and the folder as text, which
// transcription passes on for each clip. Checking the server now makes an unreachable one fail the
// load instead of the first clip.
std::expected<RegressionEngine, std::string> load_mlx_audio(const fs::path& model_path) {
    std::string base_url = mlx_audio_base_url_from_env();
    if (auto healthy = check_mlx_audio_server(base_url); !healthy) {
        return std::unexpected(healthy.error());
    }
    return RegressionEngine{
        RegressionEngine::MlxAudio{std::move(base_url), text::utf8_lossy(model_path.native())}};
}

std::expected<RegressionEngine, std::string> load_apple_speech(EngineType type) {
    // The bridge answers with an integer, and anything other than 1 counts as unavailable.
    if (is_apple_speech_analyzer_available() != 1) {
        return std::unexpected(std::string(models::kSystemSpeechUnavailable));
    }
    return RegressionEngine{
        RegressionEngine::AppleSpeech{.progressive = type == EngineType::AppleSpeechStreaming}};
}

std::expected<RegressionEngine, std::string> load_samples_engine(const fs::path& model_dir,
                                                                 EngineType type,
                                                                 stt::EngineLoader& loader) {
    // The aliases have to exist before the loader opens the folder, so this comes ahead of
    // load_sample_engine.
    if (type == EngineType::GigaAM) {
        if (auto aliases = ensure_gigaam_aliases(model_dir); !aliases) {
            return std::unexpected(aliases.error());
        }
    }
    auto runner = loaded(loader.load_sample_engine(type, model_dir), type);
    if (!runner) {
        return std::unexpected(runner.error());
    }
    // The type is kept beside the runner because the four families share one runner class and
    // messages need to tell them apart.
    return RegressionEngine{RegressionEngine::Samples{type, std::move(*runner)}};
}

}  // namespace

std::string_view engine_label(EngineType type) {
    switch (type) {
        case EngineType::Whisper:
            return "Whisper";
        case EngineType::Parakeet:
            return "Parakeet";
        case EngineType::Moonshine:
            return "Moonshine";
        case EngineType::MoonshineStreaming:
            return "Moonshine streaming";
        case EngineType::SenseVoice:
            return "SenseVoice";
        case EngineType::GigaAM:
            return "GigaAM";
        // Engines without an in-process runner end up here; their loading and transcription code
        // words its own messages.
        default:
            return "speech";
    }
}

// Safe to repeat: a name that is already present is left alone, so a second run changes nothing.
// When neither name exists the function still succeeds, and the missing file is left for the
// loader to meet.
std::expected<void, std::string> ensure_gigaam_aliases(const fs::path& model_dir) {
    const fs::path model = model_dir / "model.onnx";
    const fs::path model_source = model_dir / "v3_e2e_ctc.int8.onnx";
    if (!stt::engines::has_metadata(model) && stt::engines::has_metadata(model_source)) {
        std::error_code ec;
        // A hard link gives the second name without storing the model twice. Where the file system
        // refuses links, the copy takes over, and only the failure of both is an error.
        fs::create_hard_link(model_source, model, ec);
        if (ec && !copy_into_place(model_source, model)) {
            return std::unexpected(
                fmt::format("Failed to create GigaAM model alias '{}'", model.string()));
        }
    }
    const fs::path vocab = model_dir / "vocab.txt";
    const fs::path vocab_source = model_dir / "v3_e2e_ctc_vocab.txt";
    if (!stt::engines::has_metadata(vocab) && stt::engines::has_metadata(vocab_source) &&
        !copy_into_place(vocab_source, vocab)) {
        return std::unexpected(
            fmt::format("Failed to create GigaAM vocab alias '{}'", vocab.string()));
    }
    return {};
}

std::expected<RegressionEngine, std::string> load_regression_engine(const fs::path& model_path,
                                                                    EngineType type,
                                                                    stt::EngineLoader& loader) {
    // The switch has no default, so compilers that warn about unhandled enumerators can point here
    // when an engine type is added. The return after it serves values outside the enumeration.
    switch (type) {
        case EngineType::Whisper: {
            auto runner =
                loaded(loader.load_whisper(model_path, {.gpu_device = -1, .use_gpu = true}), type);
            if (!runner) {
                return std::unexpected(runner.error());
            }
            return RegressionEngine{RegressionEngine::Whisper{std::move(*runner)}};
        }
        case EngineType::SenseVoice: {
            auto runner = loaded(loader.load_sense_voice(model_path), type);
            if (!runner) {
                return std::unexpected(runner.error());
            }
            return RegressionEngine{RegressionEngine::SenseVoice{std::move(*runner)}};
        }
        case EngineType::Parakeet:
        case EngineType::Moonshine:
        case EngineType::MoonshineStreaming:
        case EngineType::GigaAM:
            return load_samples_engine(model_path, type, loader);
        case EngineType::MlxAudioStt:
            return load_mlx_audio(model_path);
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            return load_apple_speech(type);
        // These two types are recognised but have no runner in this path, so the run is told why
        // instead of getting the unknown type message.
        case EngineType::GemmaAudioStt:
            return std::unexpected(std::string("Gemma audio models are app-sidecar backed."));
        case EngineType::HiggsAudioStt:
            return std::unexpected(std::string("Higgs audio models are app-sidecar backed."));
    }
    return std::unexpected(std::string("Unknown engine type"));
}

}  // namespace wim_dax::cli::regression
