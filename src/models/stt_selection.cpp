/*
 * Turns a request for a recognition model into the active selection. Both entry points look the
 * model up in the manager, test that it is ready and end in load_and_commit, which touches the
 * settings only after a successful load. The downloading entry first translates a collection row
 * into a catalogue id and checks that the row's provider fits the model. A refusal on the way
 * comes back as error text before this code has written any setting.
 */
#include "models/stt_selection.h"

#include <array>
#include <utility>

#include <fmt/core.h>

#include "models/model_manager.h"
#include "models/transcription_control.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"

namespace wim_dax::models {
namespace {

constexpr std::string_view kCollectionPrefix = "hf_stt::";

// Matched as substrings in this order, so a longer needle has to stand before one it contains.
// "faster-whisper-tiny.en" also contains "faster-whisper-tiny" and would become "tiny" if the two
// were swapped; likewise "faster-whisper-large-v3-turbo" must meet the turbo entry before the
// large one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAliases{{
    {"faster-whisper-tiny.en", "tiny.en"},
    {"faster-whisper-tiny", "tiny"},
    {"faster-whisper-base.en", "base.en"},
    {"faster-whisper-base", "base"},
    {"faster-whisper-small.en", "small.en"},
    {"faster-whisper-small", "small"},
    {"faster-whisper-medium.en", "medium.en"},
    {"faster-whisper-medium", "medium"},
    {"large-v3-turbo", "turbo"},
    {"faster-whisper-large-v3", "large"},
}};

std::expected<void, std::string> load_and_commit(const ModelServices& services,
                                                 const ModelInfo& model) {
    // Two layers of error: the outer one means the load threw, the inner one that it answered with
    // a failure, which is passed on unchanged. Either returns before the settings are changed, so
    // a model that cannot load does not replace the stored selection.
    auto loaded = run_model_load_task(*services.transcription, model.id);
    if (!loaded) {
        return std::unexpected(
            fmt::format("Failed to join STT model load task: {}", loaded.error()));
    }
    if (!*loaded) {
        return std::unexpected(loaded->error());
    }
    services.settings->update_settings(
        [&](settings::AppSettings& settings) { apply_stt_selection_to_settings(settings, model); });
    services.models->record_builtin_recogniser_choice(is_builtin_recogniser(model));
    // Announced last, so that a listener reading the settings on this event finds the new model
    // there.
    return services.events->emit("active-model-changed", model.id);
}

// The catalogue id a request names: collection rows stand for the model of their alias.
std::expected<std::string, std::string> effective_model_id(std::string_view provider_id,
                                                           std::string_view model_id) {
    if (provider_id != "stt_hf_verified") {
        return std::string(model_id);
    }
    // A collection id needs both the prefix and a name with a known alias:
    // "hf_stt::faster-whisper-small.en" becomes "small.en". Anything else falls through to the
    // error.
    if (model_id.starts_with(kCollectionPrefix)) {
        if (auto alias = stt_collection_alias(model_id.substr(kCollectionPrefix.size()))) {
            return std::move(*alias);
        }
    }
    return std::unexpected(fmt::format("Unsupported STT collection model: {}", model_id));
}

}  // namespace

bool is_stt_model_ready(const ModelInfo& model, const ModelManager& manager) {
    switch (model.engine_type) {
        case EngineType::AppleSpeech:
        case EngineType::AppleSpeechStreaming:
            return manager.apple_speech_available();
        case EngineType::MlxAudioStt:
        case EngineType::GemmaAudioStt:
        case EngineType::HiggsAudioStt:
            return model.is_downloaded || !model.url;
        default:
            return model.is_downloaded;
    }
}

bool is_builtin_recogniser(const ModelInfo& model) {
    return model.engine_type == EngineType::AppleSpeech ||
           model.engine_type == EngineType::AppleSpeechStreaming;
}

std::optional<ModelInfo> preferred_model(const std::vector<ModelInfo>& models,
                                         const std::function<bool(const ModelInfo&)>& eligible,
                                         bool builtin_allowed) {
    // Two passes over the list, the built-in recogniser only in the second: with a built-in entry
    // first and an eligible model of another engine after it, the later one wins. Within a pass
    // the order of the list decides.
    for (const bool builtin : {false, true}) {
        if (builtin && !builtin_allowed) {
            break;
        }
        for (const auto& model : models) {
            if (is_builtin_recogniser(model) == builtin && eligible(model)) {
                return model;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> stt_collection_alias(std::string_view name) {
    const std::string lowered = text::to_lower_ascii(name);
    for (const auto& [needle, id] : kAliases) {
        if (lowered.find(needle) != std::string::npos) {
            return std::string(id);
        }
    }
    return std::nullopt;
}

std::string stt_provider_for_model(const ModelInfo& model, std::string_view engine_provider) {
    if (engine_provider == "stt_mlx_audio") {
        const std::string text = text::to_lower_ascii(model.name + " " + model.id);
        for (const std::string_view needle : {"qwen3-asr", "qwen3 asr", "qwen3_asr"}) {
            if (text.find(needle) != std::string::npos) {
                return "stt_qwen";
            }
        }
    }
    return std::string(engine_provider);
}

void apply_stt_selection_to_settings(settings::AppSettings& settings, const ModelInfo& model) {
    settings::field::selected_model(settings) = model.id;
    settings::field::selected_stt_model_id(settings) = model.id;
    // Derived from the engine type alone, not from stt_provider_for_model or the row that was
    // picked.
    settings::field::selected_stt_provider_id(settings) =
        std::string(provider_id(model.engine_type));
}

std::expected<void, std::string> select_stt_model(const ModelServices& services,
                                                  std::string_view model_id) {
    const auto model = services.models->get_model_info(model_id);
    if (!model) {
        return std::unexpected(model_not_found_error(model_id));
    }
    if (!is_stt_model_ready(*model, *services.models)) {
        return std::unexpected(fmt::format("Model not downloaded: {}", model_id));
    }
    return load_and_commit(services, *model);
}

std::expected<void, std::string> download_and_select_stt_model(const ModelServices& services,
                                                               std::string_view provider,
                                                               std::string_view model_id) {
    const auto id = effective_model_id(provider, model_id);
    if (!id) {
        return std::unexpected(id.error());
    }
    auto model = services.models->get_model_info(*id);
    if (!model) {
        return std::unexpected(model_not_found_error(*id));
    }
    const std::string engine_provider(provider_id(model->engine_type));
    // A row may name the engine's own provider, the provider the model is listed under, or the
    // collection. A Qwen3 ASR model whose engine provider is "stt_mlx_audio" is thus accepted from
    // "stt_qwen" too.
    if (provider != engine_provider &&
        provider != stt_provider_for_model(*model, engine_provider) &&
        provider != "stt_hf_verified") {
        return std::unexpected(fmt::format("Model '{}' belongs to provider '{}' rather than '{}'",
                                           *id, engine_provider, provider));
    }
    // A model without a download address skips this block, and the readiness check after it
    // refuses it if it is still not usable.
    if (!is_stt_model_ready(*model, *services.models) && model->url) {
        if (auto downloaded = services.models->download_model(*id); !downloaded) {
            return std::unexpected(
                fmt::format("Failed to download model '{}': {}", *id, downloaded.error()));
        }
        // Read again so that the next check sees the state after the download, not the record
        // fetched before it.
        model = services.models->get_model_info(*id);
        if (!model) {
            return std::unexpected(fmt::format("Model not found after download: {}", *id));
        }
    }
    if (!is_stt_model_ready(*model, *services.models)) {
        return std::unexpected(fmt::format("Model not downloaded: {}", *id));
    }
    return load_and_commit(services, *model);
}

}  // namespace wim_dax::models
