#pragma once

// The read side of the voice profile store: one folder per profile under `tts/profiles` of the
// data directory, holding `profile.json` and the reference recording.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings_types.h"

namespace wim_dax::tts {

struct StoredTtsVoiceProfile {
    std::string id;
    std::string label;
    std::optional<std::string> description;
    std::optional<std::string> transcript;
    std::vector<std::string> compatible_provider_ids;
    std::vector<std::string> compatible_model_ids;
    std::optional<std::string> reference_audio_file_name;
    std::optional<std::uint32_t> sample_rate_hz;
    bool continuous_improvement_enabled = false;
    float collected_audio_duration_secs = 0.0f;
    float satisfactory_threshold_secs = 60.0f;
    bool fully_optimized = false;
    bool operator==(const StoredTtsVoiceProfile&) const = default;
};

struct ProfileCompatibility {
    std::vector<std::string> provider_ids;
    std::vector<std::string> model_ids;
    bool operator==(const ProfileCompatibility&) const = default;
};

// What a cloning engine receives of a profile.
struct VoiceCloneReference {
    std::filesystem::path audio_path;
    std::optional<std::string> transcript;
};

std::expected<std::filesystem::path, std::string> tts_profiles_dir();

// Not empty, no separator, not "." or "..": a name inside the folder it is joined to.
bool is_plain_component(std::string_view name);

// The record of `profile_dir`, its compatibility lists normalized.
std::expected<StoredTtsVoiceProfile, std::string> load_voice_profile(
    const std::filesystem::path& profile_dir);

// Trimmed, sorted, each once; the defaults when either list is empty or they are the Qwen3
// placeholder pair.
ProfileCompatibility normalize_profile_compatibility(std::vector<std::string> provider_ids,
                                                     std::vector<std::string> model_ids);

// "qwen3_native" and "qwen3-0.6b-base" with the providers and models of every built-in model
// that clones voices.
ProfileCompatibility default_profile_compatibility();

// The profile and its recording. The id and the recording's name must each be one plain path
// component, so a profile never reads outside its own folder.
std::expected<std::pair<StoredTtsVoiceProfile, std::filesystem::path>, std::string>
voice_profile_reference_audio(std::string_view profile_id);

// The selected profile's recording for an MLX model that accepts one and is listed as
// compatible; none otherwise.
std::expected<std::optional<VoiceCloneReference>, std::string> mlx_voice_clone_reference(
    const settings::AppSettings& settings, std::string_view provider_id, std::string_view model_id,
    bool accepts_reference_audio);

}  // namespace wim_dax::tts
