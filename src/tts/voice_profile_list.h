#pragma once

// The saved voice profiles as they are shown: each stored record with the state of its
// reference recording.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tts/voice_profiles.h"

namespace wim_dax::tts {

struct TtsVoiceProfileDescriptor {
    std::string id;
    std::string label;
    std::optional<std::string> description;
    std::optional<std::string> transcript;
    std::vector<std::string> compatible_provider_ids;
    std::vector<std::string> compatible_model_ids;
    bool has_reference_audio = false;
    std::optional<std::string> reference_audio_path;
    std::optional<std::uint32_t> sample_rate_hz;
    bool ready = false;
    bool continuous_improvement_enabled = false;
    float collected_audio_duration_secs = 0.0f;
    float satisfactory_threshold_secs = 60.0f;
    bool fully_optimized = false;
    bool operator==(const TtsVoiceProfileDescriptor&) const = default;
};

// The profile read from `profile_dir`, its recording present when the named entry exists there.
TtsVoiceProfileDescriptor to_descriptor(const StoredTtsVoiceProfile& profile,
                                        const std::filesystem::path& profile_dir);

// Every profile folder's descriptor, by lower-cased label (stable); none without the folder.
// A profile that cannot be read fails the whole listing with its text.
std::expected<std::vector<TtsVoiceProfileDescriptor>, std::string> list_voice_profiles();

// The ids of every profile folder, or the listing's error.
std::expected<std::vector<std::string>, std::string> voice_profile_ids();

// "Voice profile not found." unless the id is one plain name of an existing profile folder.
std::expected<std::filesystem::path, std::string> existing_voice_profile_dir(
    std::string_view profile_id);
std::expected<TtsVoiceProfileDescriptor, std::string> find_voice_profile(
    std::string_view profile_id);

// Whether the profile reached its collection threshold; false when it cannot be read.
bool voice_profile_is_ready(std::string_view profile_id);

}  // namespace wim_dax::tts
