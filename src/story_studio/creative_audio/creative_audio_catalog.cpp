/*
 * Builds the model catalog by joining a fixed table of descriptions with checks of what is on
 * disk. Stable Audio 3 entries count as installed when their weight files exist in that runtime's
 * folder; the others are matched by id to a Hugging Face spec and also need the shared PyTorch
 * runtime and script. A models folder that cannot be resolved fails the whole catalog, while a
 * missing PyTorch runtime just leaves its entries not installed. Once the entries exist, at most
 * one runnable model is marked as selected, from the stored setting or else by table order.
 */
#include "story_studio/creative_audio/creative_audio_catalog.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/external_model_storage.h"
#include "models/program_output.h"
#include "settings/field/selected_creative_audio_model_id.h"
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"
#include "story_studio/creative_audio/creative_audio_record_fields.h"
#include "tts/runtime_location.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

namespace fs = std::filesystem;
using enum StorySoundMode;

constexpr std::string_view kHubModelPage = "https://huggingface.co/";
constexpr std::string_view kStableAudio3Source = "https://github.com/Stability-AI/stable-audio-3";

// The text fields view string literals, which live for the whole run; describe copies them into
// owned strings.
struct BuiltInModel {
    std::string_view id;
    std::string_view label;
    std::string_view provider;
    std::string_view provider_id;
    std::string_view description;
    std::string_view license_label;
    std::string_view runtime_label;
    std::string_view size_hint_label;
    // Must not be empty for a Stable Audio 3 entry: its first mode picks the weight files that
    // decide whether it is installed.
    std::vector<StorySoundMode> modes;
    bool recommended;
};

// Row order matters: it is the order of the catalog, and the first runnable row becomes the
// selection when the stored choice cannot be used. A row that is not a Stable Audio 3 model needs
// a spec with the same id in hf_specs, because the catalog build dereferences that spec without a
// null check.
const std::array<BuiltInModel, 5>& built_in_models() {
    static const std::array<BuiltInModel, 5> models{{
        {kStableAudio3SfxId,
         "Stable Audio 3 Small SFX",
         "Stability AI",
         "stability_ai",
         "Fast local sound-effect and ambience generation for story beats, foley, UI sounds, "
         "room tone, and short environmental audio.",
         "Stability AI Community License",
         "MLX on M-series Macs",
         "3.1 GB",
         {Sfx, Ambience},
         true},
        {kStableAudio3MusicId,
         "Stable Audio 3 Small Music",
         "Stability AI",
         "stability_ai",
         "Fast local music-bed generation for underscore, loops, transitions, stingers, and mood "
         "sketches.",
         "Stability AI Community License",
         "MLX on M-series Macs",
         "3.1 GB",
         {Music},
         true},
        {"musicgen-small",
         "MusicGen Small",
         "Meta AudioCraft",
         "musicgen",
         "Open-weight local text-to-music model for loops, transitions, story beds, and short "
         "musical cues.",
         "CC-BY-NC-4.0",
         "Bundled PyTorch runtime",
         "2.2 GB safetensors snapshot",
         {Music},
         true},
        {"audioldm2",
         "AudioLDM 2",
         "CVSSP",
         "audioldm2",
         "Open-weight text-to-audio diffusion model for SFX, room tone, ambience, and general "
         "sound-design prompts.",
         "CC-BY-NC-SA-4.0",
         "Bundled PyTorch runtime",
         "4.2 GB safetensors snapshot",
         {Sfx, Ambience},
         true},
        {"audioldm2-music",
         "AudioLDM 2 Music",
         "CVSSP",
         "audioldm2_music",
         "Open-weight text-to-music diffusion model for short musical sketches and alternate "
         "music-bed generation.",
         "CC-BY-NC-SA-4.0",
         "Bundled PyTorch runtime",
         "4.2 GB safetensors snapshot",
         {Music},
         false},
    }};
    return models;
}

// Shared by both AudioLDM 2 specs. Paths are relative to the model folder, and a single missing
// one makes the entry not installed.
const std::vector<std::string_view> kAudioLdm2Files = {
    "model_index.json", "scheduler/scheduler_config.json",
    "unet/diffusion_pytorch_model.safetensors", "vae/diffusion_pytorch_model.safetensors",
    "vocoder/model.safetensors"};
const std::vector<std::string_view> kAudioLdm2Exclusions = {"**/pytorch_model.bin",
                                                            "**/diffusion_pytorch_model.bin"};

// The specs copy the two lists above on the first call, so this must not run before the globals of
// this file are initialised.
const std::array<HfCreativeAudioSpec, 3>& hf_specs() {
    static const std::array<HfCreativeAudioSpec, 3> specs{{
        {"musicgen-small",
         "facebook/musicgen-small",
         false,
         {"config.json", "model.safetensors", "generation_config.json", "tokenizer.json",
          "preprocessor_config.json"},
         {}},
        {"audioldm2", "cvssp/audioldm2", true, kAudioLdm2Files, kAudioLdm2Exclusions},
        {"audioldm2-music", "cvssp/audioldm2-music", true, kAudioLdm2Files, kAudioLdm2Exclusions},
    }};
    return specs;
}

// The context is a format string with one {} that receives the original error; it needs
// fmt::runtime because it is not known at compile time. A successful path passes through
// unchanged.
PathResult with_context(PathResult path, std::string_view context) {
    if (!path) {
        return std::unexpected(fmt::format(fmt::runtime(context), path.error()));
    }
    return path;
}

bool path_exists(const fs::path& path) {
    std::error_code error;
    // The error_code overload keeps a failed check, such as a denied folder, from throwing; it
    // then counts as not existing.
    return fs::exists(path, error);
}

CreativeAudioModelDescriptor describe(const BuiltInModel& model, bool installed, bool downloading,
                                      const fs::path& files) {
    // Files being present is not enough while a download of the same id runs. With installed and
    // downloading both true, the entry keeps installed = true but shows "Download required" and
    // Downloadable.
    const bool runnable = installed && !downloading;
    // Null for the Stable Audio 3 ids, which then get the fixed source page. For musicgen-small
    // the link becomes the hub page followed by facebook/musicgen-small.
    const auto* spec = hf_creative_spec(model.id);
    return {
        .id = std::string(model.id),
        .label = std::string(model.label),
        .provider = std::string(model.provider),
        .provider_id = std::string(model.provider_id),
        .description = std::string(model.description),
        .source_url = spec ? std::string(kHubModelPage) + std::string(spec->repo_id)
                           : std::string(kStableAudio3Source),
        .license_label = std::string(model.license_label),
        .runtime_label = std::string(model.runtime_label),
        .size_hint_label = std::string(model.size_hint_label),
        .installed = installed,
        .storage_location = installed ? models::storage_location_for_path(files) : std::nullopt,
        .runnable = runnable,
        .recommended = model.recommended,
        .status_label = runnable ? "Ready" : "Download required",
        .availability =
            runnable ? CreativeAudioAvailability::Ready : CreativeAudioAvailability::Downloadable,
        .modes = model.modes,
    };
}

}  // namespace

bool is_stable_audio3_model(std::string_view id) {
    return id == kStableAudio3SfxId || id == kStableAudio3MusicId;
}

// The returned pointer refers to a static table, so it stays valid and must not be freed. Callers
// have to expect null for an id without a spec.
const HfCreativeAudioSpec* hf_creative_spec(std::string_view id) {
    const auto& specs = hf_specs();
    const auto found = std::ranges::find(specs, id, &HfCreativeAudioSpec::id);
    return found == specs.end() ? nullptr : &*found;
}

PathResult creative_audio_runtime_dir() {
    return core::stable_audio3_runtime_dir();
}

PathResult resolve_stable_audio3_runtime_dir() {
    return with_context(creative_audio_runtime_dir(),
                        "Failed to resolve Stable Audio 3 runtime dir: {}");
}

PathResult hf_creative_runtime_dir() {
    auto root = with_context(core::creative_audio_models_dir(),
                             "Failed to resolve HF creative runtime dir: {}");
    if (!root) {
        return root;
    }
    // This folder sits beside the model folders under the same root, so no model id may be
    // "runtime".
    return *root / "runtime" / "hf-text-to-audio";
}

PathResult hf_creative_script_path() {
    auto dir = hf_creative_runtime_dir();
    if (!dir) {
        return dir;
    }
    return *dir / "scripts" / "hf_text_to_audio_generate.py";
}

// The id is appended as given and is not checked here. An empty id yields the models root itself,
// so code that deletes the result must first match the id against the catalog.
PathResult hf_creative_model_dir(std::string_view id) {
    auto root = with_context(core::creative_audio_models_dir(),
                             "Failed to resolve HF creative audio model dir: {}");
    if (!root) {
        return root;
    }
    return *root / id;
}

PathResult hf_creative_model_path(std::string_view id) {
    auto dir = hf_creative_model_dir(id);
    if (!dir) {
        return dir;
    }
    if (auto found = core::resolve_model_path(*dir)) {
        return found->first;
    }
    // With no copy found, the local folder is returned even if it does not exist; the file check
    // that follows then reports the model as not installed instead of failing the catalog.
    return dir;
}

// Works in two steps with separate errors: first the root of the extracted archive, then the
// interpreter inside it. The result is a path only; whether the file exists is checked in
// pytorch_runtime_ready.
PathResult pytorch_runtime_python() {
    const auto root = models::find_extracted_root_dir(tts::speech_runtime_dir());
    if (!root) {
        return std::unexpected(std::string("The bundled PyTorch runtime is not installed yet."));
    }
    auto python = tts::runtime_python_path(*root);
    if (!python) {
        return std::unexpected(
            std::string("The bundled PyTorch runtime is missing its Python interpreter."));
    }
    return *python;
}

bool pytorch_runtime_ready() {
    const auto python = pytorch_runtime_python();
    const auto script = hf_creative_script_path();
    // Each result is tested before it is dereferenced, and its error text is dropped: here any
    // failure simply means not ready.
    return python && path_exists(*python) && script && path_exists(*script);
}

bool model_files_present(const fs::path& folder, const std::vector<std::string_view>& files) {
    // An empty list gives true, since all_of holds for no elements. A mode without support
    // therefore needs a list with a path that is never there, not an empty list.
    return std::ranges::all_of(files,
                               [&](std::string_view file) { return path_exists(folder / file); });
}

// The two supported lists differ only in their second file. If just dit_sm-music_f16.npz is
// missing, the music model is not installed while the sound-effect model still is.
const std::vector<std::string_view>& stable_audio3_weight_files(StorySoundMode mode) {
    static const std::vector<std::string_view> sfx = {
        "models/mlx/t5gemma_f16.npz", "models/mlx/dit_sm-sfx_f16.npz",
        "models/mlx/same_s_decoder_f32.npz", "models/mlx/same_s_encoder_f32.npz"};
    static const std::vector<std::string_view> music = {
        "models/mlx/t5gemma_f16.npz", "models/mlx/dit_sm-music_f16.npz",
        "models/mlx/same_s_decoder_f32.npz", "models/mlx/same_s_encoder_f32.npz"};
    // No installation creates this path, so these modes are never ready.
    static const std::vector<std::string_view> unsupported = {
        "__stable_audio3_studio_mode_is_unsupported__"};
    switch (mode) {
        case Sfx:
        case Ambience:
            return sfx;
        case Music:
            return music;
        case Song:
        case Composition:
            break;
    }
    return unsupported;
}

bool stable_audio3_weights_ready(const fs::path& runtime_dir, StorySoundMode mode) {
    return model_files_present(runtime_dir, stable_audio3_weight_files(mode));
}

std::expected<CreativeAudioModelCatalog, std::string> build_creative_audio_model_catalog(
    const settings::AppSettings& settings) {
    const auto root = core::creative_audio_models_dir();
    if (!root) {
        return std::unexpected("Failed to resolve creative audio model dir: " + root.error());
    }
    // Taken once before the loop, so all entries are judged against the same set of running
    // downloads.
    const auto downloading = active_creative_audio_download_ids();
    CreativeAudioModelCatalog catalog{.install_root = models::lossy_utf8(root->string()),
                                      .models = {}};
    for (const auto& model : built_in_models()) {
        const bool in_download = downloading.contains(std::string(model.id));
        if (is_stable_audio3_model(model.id)) {
            const auto runtime = resolve_stable_audio3_runtime_dir();
            if (!runtime) {
                return std::unexpected(runtime.error());
            }
            // Checking the first mode is enough because the modes of one entry share a weight
            // list: Sfx and Ambience both lead to the sfx files.
            const bool installed =
                !model.modes.empty() && stable_audio3_weights_ready(*runtime, model.modes.front());
            catalog.models.push_back(describe(model, installed, in_download, *runtime));
            continue;
        }
        const auto* spec = hf_creative_spec(model.id);
        const auto folder = hf_creative_model_path(model.id);
        if (!folder) {
            return std::unexpected(folder.error());
        }
        // The runtime is shared, so without it every Hugging Face entry shows as not installed,
        // even with complete model files.
        const bool installed =
            pytorch_runtime_ready() && model_files_present(*folder, spec->required_files);
        catalog.models.push_back(describe(model, installed, in_download, *folder));
    }
    const auto& stored = settings::field::selected_creative_audio_model_id(settings);
    // The stored id only counts while its model is runnable. If audioldm2 is stored but
    // downloading again and musicgen-small is the only runnable entry, musicgen-small is marked
    // below; the stored setting itself is not changed, so audioldm2 is marked again once it is
    // ready.
    auto chosen = std::ranges::find_if(catalog.models, [&](const auto& model) {
        return stored && model.id == *stored && model.runnable;
    });
    if (chosen == catalog.models.end()) {
        chosen = std::ranges::find_if(catalog.models, &CreativeAudioModelDescriptor::runnable);
    }
    // With no runnable model, no entry is marked. The iterator is still valid here because nothing
    // is added to the vector after the search.
    if (chosen != catalog.models.end()) {
        chosen->selected = true;
        chosen->active = true;
    }
    return catalog;
}

std::expected<CreativeAudioModelDescriptor, std::string> find_creative_audio_model(
    const settings::AppSettings& settings, const std::string& id) {
    // The whole list is needed even for one id, because selected and active depend on which other
    // entries are runnable.
    auto catalog = build_creative_audio_model_catalog(settings);
    if (!catalog) {
        return std::unexpected(catalog.error());
    }
    const auto found = std::ranges::find(catalog->models, id, &CreativeAudioModelDescriptor::id);
    if (found == catalog->models.end()) {
        return std::unexpected("Unknown creative audio model: " + id);
    }
    // Returns a copy, since the catalog it was found in ends with this function.
    return *found;
}

nlohmann::ordered_json to_json(const CreativeAudioModelDescriptor& model) {
    return *bindings::write_json_value(model);
}

nlohmann::ordered_json to_json(const CreativeAudioModelCatalog& catalog) {
    return *bindings::write_json_value(catalog);
}

}  // namespace wim_dax::story_studio::creative_audio
