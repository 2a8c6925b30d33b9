/*
 * Turns a model id into the one folder that holds its files and removes it, after two possible
 * refusals: a use counted in the registry, or a render waiting on one of its presets. Both checks
 * and the folder lookup come before anything on disk changes, and the presets are dropped last, so
 * a failure on the way leaves them in place. The lookup also picks the wording for a failed
 * removal, so the deletion itself need not know the model's form.
 */
#include "tts/model_platform/tts_model_deletion.h"

#include <filesystem>
#include <optional>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/model_commands.h"
#include "models/speech_services.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "tts/preset_cleanup.h"
#include "tts/speech_model_tables.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {

using models::ModelServices;

namespace {

namespace fs = std::filesystem;

// These two ids are compared whole and with case, before any table is asked.
constexpr std::string_view kLfmAudioId = "lfm2-5-audio-1-5b-q4-0";
constexpr std::string_view kVibeVoiceId = "vibevoice-realtime-0-5b";

// The folder of one model form and how a failed removal begins; `unresolved` set instead when
// the folder cannot be found.
struct RemovalTarget {
    fs::path folder;
    std::string failure;  // the cause follows
    std::optional<std::string> unresolved;
};

// A folder that cannot be examined (links followed) is not there; a link goes without its
// target. The error text of a failed removal, or none.
std::optional<std::string> remove_model_folder(const fs::path& folder) {
    std::error_code error;
    // A broken link ends here too and stays on disk, since its target does not exist.
    if (!fs::exists(fs::status(folder, error)) || error) {
        return std::nullopt;
    }
    if (fs::is_symlink(fs::symlink_status(folder, error))) {
        fs::remove(folder, error);
    } else {
        fs::remove_all(folder, error);
    }
    return error ? std::optional(error.message()) : std::nullopt;
}

// Both texts are prefixes: `failure` is kept until a removal fails, while `unresolved` gets the
// lookup's error appended at once.
RemovalTarget from_path(const core::PathResult& folder, std::string failure,
                        std::string_view unresolved) {
    if (!folder) {
        return {.unresolved = std::string(unresolved) + folder.error()};
    }
    return {.folder = *folder, .failure = std::move(failure)};
}

// The first match wins: the two fixed ids, the MLX table, the runtime table, then an id with a
// slash as a Hub repository, and last a voice pack. The pack step has no test of its own and takes
// whatever id is left, so a new form must be placed above it.
std::expected<RemovalTarget, std::string> removal_target(const settings::AppSettings& settings,
                                                         const std::string& id) {
    if (id == kLfmAudioId) {
        return from_path(core::lfm_audio_gguf_store_dir(), "Failed to remove LFM Audio assets: ",
                         "Failed to resolve LFM Audio install dir: ");
    }
    if (id == kVibeVoiceId) {
        return from_path(core::vibevoice_store_dir(), "Failed to remove VibeVoice assets: ",
                         "Failed to resolve VibeVoice install dir: ");
    }
    if (const auto* mlx = find_mlx_tts_model(id)) {
        // One text serves both outcomes, a folder that cannot be found and one that cannot be
        // removed.
        const auto failure = fmt::format("Failed to remove MLX TTS model '{}': ", mlx->model_id);
        return from_path(mlx_tts_model_dir(settings, *mlx), failure, failure);
    }
    if (const auto* runtime = find_sidecar_tts_model(id)) {
        const auto failure =
            fmt::format("Failed to remove downloaded runtime model '{}': ", runtime->id);
        auto store = tts_model_store_dir(settings);
        if (store) {
            *store /= std::string(runtime->install_folder);
        }
        return from_path(store, failure, failure);
    }
    if (id.find('/') != std::string::npos) {
        if (const auto store = core::hf_tts_store_dir()) {
            return RemovalTarget{
                .folder = *store / models::sanitize_path_component(id),
                .failure = fmt::format("Failed to remove HF TTS model '{}': ", id)};
        }
    }
    auto pack = tts_packs_dir(id);
    if (!pack) {
        return std::unexpected(pack.error());
    }
    return RemovalTarget{.folder = *pack, .failure = "Failed to remove TTS pack: "};
}

}  // namespace

std::expected<void, std::string> delete_tts_model_files(const ModelServices& services,
                                                        const std::string& model_id) {
    if (services.tts->model_usage().usage_count(model_id) != 0) {
        return std::unexpected(fmt::format(
            "The speech model '{}' is currently being used. Try deleting it again after "
            "playback, rendering, or voice conversion finishes.",
            model_id));
    }
    // The preset search and the folder lookup share this copy, so both see the same settings.
    const auto settings = settings::read_copy(*services.settings);
    std::set<std::string, std::less<>> preset_ids;
    for (const auto& preset : settings::field::tts_voice_presets(*settings)) {
        if (preset.model_id == model_id) {
            preset_ids.insert(preset.id);
        }
    }
    // Renders are asked about by preset id, so a model that no preset names skips this check, as
    // does a service set without the callback.
    if (!preset_ids.empty() && services.pending_render_use &&
        services.pending_render_use(preset_ids)) {
        return std::unexpected(fmt::format(
            "The speech model '{}' is referenced by a queued or running Studio render. Cancel "
            "or wait for the render before deleting it.",
            model_id));
    }
    auto target = removal_target(*settings, model_id);
    if (!target) {
        return std::unexpected(target.error());
    }
    // `folder` is empty in this case, so it must be caught before the removal.
    if (target->unresolved) {
        return std::unexpected(*target->unresolved);
    }
    if (auto failed = remove_model_folder(target->folder)) {
        return std::unexpected(target->failure + *failed);
    }
    // Also reached when the folder was already gone, so a repeated deletion still clears presets
    // that name the model.
    remove_presets_for_deleted_model(*services.settings, model_id);
    return {};
}

std::expected<void, std::string> delete_tts_hf_model(const ModelServices& services,
                                                     std::string model_id) {
    // The lambda holds its own copies of the services and the id, so the work does not depend on
    // the lifetime of the caller's arguments.
    return models::run_model_platform_command<void>(
        "delete-tts-hf-model",
        [services, id = std::move(model_id)] { return delete_tts_model_files(services, id); });
}

}  // namespace wim_dax::tts
