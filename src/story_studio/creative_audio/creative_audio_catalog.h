#pragma once

// The five built-in music and sound-effect models, each described afresh from the disk: whether
// its files and runtime are present, whether it is downloading and whether it is the chosen
// one. Every lookup rebuilds the list; nothing is cached.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/model_info.h"
#include "settings/settings_types.h"
#include "story_studio/story_sound_mode.h"

namespace wim_dax::story_studio::creative_audio {

using PathResult = std::expected<std::filesystem::path, std::string>;

enum class CreativeAudioAvailability { Ready, Downloadable, Blocked };

// Every built-in model comes from its maker's own release.
enum class CreativeAudioModelSourceKind { OfficialSource };

struct CreativeAudioModelDescriptor {
    std::string id;
    std::string label;
    std::string provider;
    std::string provider_id;
    std::string description;
    CreativeAudioModelSourceKind source_kind = CreativeAudioModelSourceKind::OfficialSource;
    std::string source_url;
    std::string license_label;
    std::string runtime_label;
    std::string size_hint_label;
    bool installed = false;
    std::optional<models::ModelStorageLocation> storage_location;
    bool runnable = false;
    bool selected = false;
    bool active = false;
    bool downloadable = true;
    bool recommended = false;
    std::string status_label;
    CreativeAudioAvailability availability = CreativeAudioAvailability::Downloadable;
    bool experimental = false;
    std::optional<std::string> unavailable_reason;
    std::vector<StorySoundMode> modes;
};

struct CreativeAudioModelCatalog {
    std::string install_root;
    std::vector<CreativeAudioModelDescriptor> models;
};

// What the download and generation of a Hugging Face entry need besides its descriptor.
struct HfCreativeAudioSpec {
    std::string_view id;
    std::string_view repo_id;
    bool audioldm2_backend = false;
    std::vector<std::string_view> required_files;
    std::vector<std::string_view> exclusion_patterns;
};

inline constexpr std::string_view kStableAudio3SfxId = "stable-audio-3-small-sfx";
inline constexpr std::string_view kStableAudio3MusicId = "stable-audio-3-small-music";

bool is_stable_audio3_model(std::string_view id);
const HfCreativeAudioSpec* hf_creative_spec(std::string_view id);

// `runtime/stable-audio-3-mlx` below the creative-audio folder.
PathResult creative_audio_runtime_dir();
// As above, failing with "Failed to resolve Stable Audio 3 runtime dir: {}".
PathResult resolve_stable_audio3_runtime_dir();
PathResult hf_creative_runtime_dir();
PathResult hf_creative_script_path();
PathResult hf_creative_model_dir(std::string_view id);
// The model folder where it is found, the local copy first, then the external storage's.
PathResult hf_creative_model_path(std::string_view id);
PathResult pytorch_runtime_python();
bool pytorch_runtime_ready();

bool model_files_present(const std::filesystem::path& folder,
                         const std::vector<std::string_view>& files);
// The weight files of a mode, relative to the Stable Audio 3 runtime folder.
const std::vector<std::string_view>& stable_audio3_weight_files(StorySoundMode mode);
bool stable_audio3_weights_ready(const std::filesystem::path& runtime_dir, StorySoundMode mode);

std::expected<CreativeAudioModelCatalog, std::string> build_creative_audio_model_catalog(
    const settings::AppSettings& settings);
// "Unknown creative audio model: {}" for an id that matches no entry byte for byte.
std::expected<CreativeAudioModelDescriptor, std::string> find_creative_audio_model(
    const settings::AppSettings& settings, const std::string& id);

nlohmann::ordered_json to_json(const CreativeAudioModelDescriptor& model);
nlohmann::ordered_json to_json(const CreativeAudioModelCatalog& catalog);

}  // namespace wim_dax::story_studio::creative_audio
