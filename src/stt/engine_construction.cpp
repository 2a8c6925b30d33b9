/*
 * Turns a model's description into a loaded engine or an error text. `build_engine` branches on
 * the engine type: sidecar models go to the sidecar builder, the system recogniser needs only to
 * be available, and the rest must have complete files on disk before the loader sees them. Failed
 * loads go through `report_load_failure`, which records and announces them; failed availability
 * checks come back as plain errors.
 */
#include "stt/engine_construction.h"

#include <algorithm>
#include <system_error>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "models/model_manager.h"
#include "platform/log/log.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {
namespace {

namespace fs = std::filesystem;
using models::EngineType;
using models::ModelInfo;

// Changes only A to Z and does not depend on the process locale; other bytes, such as those of
// UTF-8 letters, stay as they are.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return lower;
}

// The `error_code` overload does not throw; a path that cannot be examined counts as absent.
bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::optional<fs::path> resolved(const fs::path& path) {
    auto found = core::resolve_model_path(path);
    if (!found) {
        return std::nullopt;
    }
    return found->first;
}

// Each text must keep two placeholders, the model id and then the error, because `in_process`
// fills them in that order. GigaAM has no case of its own and uses the default.
std::string_view family_load_failure(EngineType type) {
    switch (type) {
        case EngineType::Parakeet:
            return "Failed to load parakeet model {}: {}";
        case EngineType::Moonshine:
            return "Failed to load moonshine model {}: {}";
        case EngineType::MoonshineStreaming:
            return "Failed to load moonshine streaming model {}: {}";
        case EngineType::SenseVoice:
            return "Failed to load SenseVoice model {}: {}";
        default:
            return "Failed to load gigaam model {}: {}";
    }
}

std::expected<LoadedEngine, std::string> build_whisper(const TranscriptionManager& manager,
                                                       std::string_view model_id,
                                                       const ModelInfo& model,
                                                       const fs::path& path) {
    auto& loader = *manager.options().engine_loader;
    auto first = loader.load_whisper(path, {.gpu_device = -1, .use_gpu = true, .flash_attn = true});
    if (first) {
        return LoadedEngine{.type = model.engine_type, .handle = std::move(*first)};
    }
    const std::string first_error = first.error().message();
    // Only an error that reads like a GPU one earns a second try; a damaged file, say, would fail
    // on the CPU as well.
    if (!is_metal_error(first_error)) {
        return std::unexpected(report_load_failure(
            manager, model_id, model,
            fmt::format("Failed to load whisper model {}: {}", model_id, first_error)));
    }
    log::warn(kTranscriptionLog, "Whisper Metal load failed for '{}', retrying on CPU: {}",
              model_id, first_error);
    // Differs from the first attempt only in `use_gpu`.
    auto second =
        loader.load_whisper(path, {.gpu_device = -1, .use_gpu = false, .flash_attn = true});
    if (second) {
        return LoadedEngine{.type = model.engine_type, .handle = std::move(*second)};
    }
    // Both errors go into the one message, as the first was only logged and has not been recorded
    // as a load failure.
    return std::unexpected(report_load_failure(
        manager, model_id, model,
        fmt::format(
            "Failed to load whisper model {} with Metal ({}), then CPU fallback also failed: {}",
            model_id, first_error, second.error().message())));
}

// A template because the loader's calls may return different handle types; it needs only a result
// that tests as bool, with an error that has a `message()`.
template <typename Loaded>
std::expected<LoadedEngine, std::string> in_process(const TranscriptionManager& manager,
                                                    std::string_view model_id,
                                                    const ModelInfo& model, Loaded loaded) {
    if (!loaded) {
        // The format string is chosen at run time, so `fmt::runtime` is required and the
        // placeholders are not checked at compile time.
        return std::unexpected(
            report_load_failure(manager, model_id, model,
                                fmt::format(fmt::runtime(family_load_failure(model.engine_type)),
                                            model_id, loaded.error().message())));
    }
    return LoadedEngine{.type = model.engine_type, .handle = std::move(*loaded)};
}

std::expected<LoadedEngine, std::string> build_sidecar(const TranscriptionManager& manager,
                                                       std::string_view model_id,
                                                       const ModelInfo& model) {
    const auto& options = manager.options();
    SidecarManager* sidecar = options.sidecar_manager ? options.sidecar_manager() : nullptr;
    // Returned without a report: no load was attempted, so the model is not marked as failed.
    if (sidecar == nullptr || !options.sidecar_builder) {
        return std::unexpected(std::string("SidecarManager is not available."));
    }
    auto built = options.sidecar_builder->build(*sidecar, model_id, model);
    if (!built) {
        // The builder decides through `report` whether its failure counts as a load failure of the
        // model or is just passed back.
        if (built.error().report) {
            return std::unexpected(
                report_load_failure(manager, model_id, model, std::move(built.error().message)));
        }
        return std::unexpected(std::move(built.error().message));
    }
    return LoadedEngine{.type = model.engine_type, .handle = std::move(*built)};
}

}  // namespace

// Gives the path to load from. The tests run from general to specific, so the message names the
// first obstacle: unknown model, not downloaded, still downloading, files incomplete.
std::expected<fs::path, std::string> check_model_available(const ModelLookup& models,
                                                           std::string_view model_id) {
    const auto model = models.get_model_info(model_id);
    if (!model) {
        return std::unexpected(models::model_not_found_error(model_id));
    }
    if (!model->is_downloaded) {
        return std::unexpected(fmt::format("Model not available: {}", model_id));
    }
    if (model->is_downloading) {
        return std::unexpected(fmt::format("Model is currently downloading: {}", model_id));
    }
    const fs::path models_dir = models.models_dir();
    // The marker sits beside the model: "model.bin" is incomplete while "model.bin.partial"
    // exists, even if the file itself is there.
    const fs::path marker = models_dir / (model->filename + ".partial");
    const auto path = resolved(models_dir / model->filename);
    if (model->is_directory) {
        std::error_code error;
        // The quick way for a directory in its usual place. If it is missing or marked partial,
        // the model lookup decides below whether a complete one exists.
        if (path && fs::is_directory(*path, error) && !path_exists(marker)) {
            return *path;
        }
        auto complete = models.is_model_directory_complete(model_id);
        if (!complete) {
            return std::unexpected(std::move(complete.error()));
        }
        if (!*complete) {
            return std::unexpected(fmt::format("Complete model directory not found: {}", model_id));
        }
        // The first `*` opens the expected and the second the optional; both were checked just
        // above.
        return **complete;
    }
    if (!path || path_exists(marker)) {
        return std::unexpected(fmt::format("Complete model file not found: {}", model_id));
    }
    return *path;
}

// The failure is recorded before the event goes out, so a listener that reacts by asking finds it
// there. The message is returned so that callers can pass it straight on as their error.
std::string report_load_failure(const TranscriptionManager& manager, std::string_view model_id,
                                const ModelInfo& model, std::string message) {
    manager.state().load_failures.record(model_id, message);
    manager.emit_model_state("loading_failed", std::string(model_id), model.name, message);
    return message;
}

bool is_metal_error(std::string_view text) {
    const std::string lower = ascii_lower(text);
    // Matched as substrings of the lowered text, so entries must be lower case. "mtl" is found in
    // "MTLDevice", while "metal" already covers the two longer names that contain it.
    for (const std::string_view word :
         {"metal", "ggml_metal", "backend_metal", "mtl", "gpu device", "shader"}) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::expected<LoadedEngine, std::string> build_engine(const TranscriptionManager& manager,
                                                      std::string_view model_id,
                                                      const ModelInfo& model) {
    const auto& options = manager.options();
    // These types return before the file check, so `check_model_available` is not applied to them.
    switch (model.engine_type) {
        case EngineType::MlxAudioStt:
        case EngineType::GemmaAudioStt:
        case EngineType::HiggsAudioStt:
            return build_sidecar(manager, model_id, model);
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            if (!options.apple_speech->available()) {
                return std::unexpected(std::string(kAppleSpeechUnavailable));
            }
            // Nothing is loaded here; the handle only notes whether to stream.
            return LoadedEngine{
                .type = model.engine_type,
                .handle = AppleSpeechEngine{model.engine_type == EngineType::AppleSpeechStreaming}};
        default:
            break;
    }
    auto path = check_model_available(*options.models, model_id);
    if (!path) {
        return std::unexpected(std::move(path.error()));
    }
    auto& loader = *options.engine_loader;
    // Whisper is the default, so an engine type added without a case in either switch would be
    // loaded as a Whisper file.
    switch (model.engine_type) {
        case EngineType::SenseVoice:
            return in_process(manager, model_id, model, loader.load_sense_voice(*path));
        case EngineType::Parakeet:
        case EngineType::Moonshine:
        case EngineType::MoonshineStreaming:
        case EngineType::GigaAM:
            return in_process(manager, model_id, model,
                              loader.load_sample_engine(model.engine_type, *path));
        default:
            return build_whisper(manager, model_id, model, *path);
    }
}

}  // namespace wim_dax::stt
