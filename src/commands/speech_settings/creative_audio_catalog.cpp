/*
 * Compares a fixed table of creative audio models with the files on disk and the stored selection.
 * The catalogue is built anew on every call and nothing is cached, so a download or deletion shows
 * up at the next query. Looking up one model builds the whole catalogue first, and the JSON
 * conversion only copies what was already worked out.
 */
#include "commands/speech_settings/creative_audio_catalog.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>

#include "app/storage/storage_paths.h"

namespace wim_dax::commands::speech_settings {
namespace {

namespace fs = std::filesystem;

// The file list only refers to its elements and does not own them, so rows belong in a constant
// that lives as long as the program, like the table below.
struct BuiltInModel {
    const char* id;
    const char* label;
    const char* folder;  // below the creative-audio folder
    std::initializer_list<const char*> files;
};

// The two Stable Audio rows share a folder and three of their four files. With one complete, the
// other lacks only its own "dit" file, and removing a shared file makes both count as not
// installed.
const BuiltInModel kModels[] = {
    {"stable-audio-3-small-sfx",
     "Stable Audio 3 Small SFX",
     "runtime/stable-audio-3-mlx",
     {"models/mlx/t5gemma_f16.npz", "models/mlx/dit_sm-sfx_f16.npz",
      "models/mlx/same_s_decoder_f32.npz", "models/mlx/same_s_encoder_f32.npz"}},
    {"stable-audio-3-small-music",
     "Stable Audio 3 Small Music",
     "runtime/stable-audio-3-mlx",
     {"models/mlx/t5gemma_f16.npz", "models/mlx/dit_sm-music_f16.npz",
      "models/mlx/same_s_decoder_f32.npz", "models/mlx/same_s_encoder_f32.npz"}},
    {"musicgen-small",
     "MusicGen Small",
     "musicgen-small",
     {"config.json", "model.safetensors", "generation_config.json", "tokenizer.json",
      "preprocessor_config.json"}},
    {"audioldm2",
     "AudioLDM 2",
     "audioldm2",
     {"model_index.json", "scheduler/scheduler_config.json",
      "unet/diffusion_pytorch_model.safetensors", "vae/diffusion_pytorch_model.safetensors",
      "vocoder/model.safetensors"}},
    {"audioldm2-music",
     "AudioLDM 2 Music",
     "audioldm2-music",
     {"model_index.json", "scheduler/scheduler_config.json",
      "unet/diffusion_pytorch_model.safetensors", "vae/diffusion_pytorch_model.safetensors",
      "vocoder/model.safetensors"}},
};

// One missing file is enough for false. An error while checking a path also counts as missing and
// does not throw. Only presence is tested, not size or content.
bool all_present(const fs::path& folder, std::initializer_list<const char*> files) {
    return std::ranges::all_of(files, [&](const char* file) {
        std::error_code error;
        return fs::is_regular_file(folder / file, error);
    });
}

}  // namespace

std::expected<CreativeAudioModelCatalog, std::string> build_creative_audio_model_catalog(
    const settings::AppSettings& settings) {
    const auto root = app::creative_audio_models_dir();
    if (!root) {
        return std::unexpected(root.error());
    }
    CreativeAudioModelCatalog catalog{.install_root = root->string(), .models = {}};
    for (const auto& model : kModels) {
        const bool installed = all_present(*root / model.folder, model.files);
        // Runnable follows installed directly. An unset selection equals no id, so no row is
        // marked; the same holds for a stored id that the table lacks.
        catalog.models.push_back({.id = model.id,
                                  .label = model.label,
                                  .installed = installed,
                                  .runnable = installed,
                                  .selected = settings.selected_creative_audio_model_id ==
                                              std::optional<std::string>(model.id)});
    }
    return catalog;
}

std::expected<CreativeAudioModelDescriptor, std::string> find_creative_audio_model(
    const settings::AppSettings& settings, const std::string& id) {
    auto catalog = build_creative_audio_model_catalog(settings);
    if (!catalog) {
        return std::unexpected(catalog.error());
    }
    // Ids must match exactly, including case. The row is returned as a copy because the catalogue
    // is local to this call.
    const auto found = std::ranges::find(catalog->models, id, &CreativeAudioModelDescriptor::id);
    if (found == catalog->models.end()) {
        return std::unexpected("Unknown creative audio model: " + id);
    }
    return *found;
}

// The ordered JSON type keeps the keys in the order written here.
nlohmann::ordered_json to_json(const CreativeAudioModelCatalog& catalog) {
    auto models = nlohmann::ordered_json::array();
    for (const auto& model : catalog.models) {
        models.push_back({{"id", model.id},
                          {"label", model.label},
                          {"installed", model.installed},
                          {"runnable", model.runnable},
                          {"selected", model.selected}});
    }
    return {{"install_root", catalog.install_root}, {"models", models}};
}

}  // namespace wim_dax::commands::speech_settings
