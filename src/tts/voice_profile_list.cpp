#include "tts/voice_profile_list.h"

#include <algorithm>
#include <system_error>

#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

}  // namespace

TtsVoiceProfileDescriptor to_descriptor(const StoredTtsVoiceProfile& profile,
                                        const fs::path& profile_dir) {
    std::optional<std::string> audio_path;
    // Only a name inside the folder, so a stored record cannot point at any other file.
    if (profile.reference_audio_file_name &&
        is_plain_component(*profile.reference_audio_file_name)) {
        const auto path = profile_dir / *profile.reference_audio_file_name;
        if (std::error_code error; fs::exists(path, error)) {
            audio_path = text::utf8_lossy(path.string());
        }
    }
    const auto lists = normalize_profile_compatibility(profile.compatible_provider_ids,
                                                       profile.compatible_model_ids);
    return {.id = profile.id,
            .label = profile.label,
            .description = profile.description,
            .transcript = profile.transcript,
            .compatible_provider_ids = lists.provider_ids,
            .compatible_model_ids = lists.model_ids,
            .has_reference_audio = audio_path.has_value(),
            .reference_audio_path = audio_path,
            .sample_rate_hz = profile.sample_rate_hz,
            .ready = audio_path.has_value(),
            .continuous_improvement_enabled = profile.continuous_improvement_enabled,
            .collected_audio_duration_secs = profile.collected_audio_duration_secs,
            .satisfactory_threshold_secs = profile.satisfactory_threshold_secs,
            .fully_optimized = profile.fully_optimized};
}

std::expected<std::vector<TtsVoiceProfileDescriptor>, std::string> list_voice_profiles() {
    const auto dir = tts_profiles_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::error_code error;
    if (!fs::exists(*dir, error)) {
        return std::vector<TtsVoiceProfileDescriptor>{};
    }
    fs::directory_iterator entries(*dir, error);
    if (error) {
        return std::unexpected("Failed to read TTS profile directory: " + error.message());
    }
    std::vector<TtsVoiceProfileDescriptor> profiles;
    for (const auto& entry : entries) {
        if (std::error_code kind; !entry.is_directory(kind)) {
            continue;
        }
        auto profile = load_voice_profile(entry.path());
        if (!profile) {
            return std::unexpected(std::move(profile.error()));
        }
        profiles.push_back(to_descriptor(*profile, entry.path()));
    }
    std::ranges::stable_sort(profiles, {}, [](const TtsVoiceProfileDescriptor& profile) {
        return text::to_lower(profile.label);
    });
    return profiles;
}

std::expected<std::vector<std::string>, std::string> voice_profile_ids() {
    auto profiles = list_voice_profiles();
    if (!profiles) {
        return std::unexpected(std::move(profiles.error()));
    }
    std::vector<std::string> ids;
    for (auto& profile : *profiles) {
        ids.push_back(std::move(profile.id));
    }
    return ids;
}

std::expected<fs::path, std::string> existing_voice_profile_dir(std::string_view profile_id) {
    const auto dir = tts_profiles_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::error_code error;
    if (!is_plain_component(profile_id) || !fs::exists(*dir / profile_id, error)) {
        return std::unexpected(std::string("Voice profile not found."));
    }
    return *dir / profile_id;
}

std::expected<TtsVoiceProfileDescriptor, std::string> find_voice_profile(
    std::string_view profile_id) {
    const auto profile_dir = existing_voice_profile_dir(profile_id);
    if (!profile_dir) {
        return std::unexpected(profile_dir.error());
    }
    auto profile = load_voice_profile(*profile_dir);
    if (!profile) {
        return std::unexpected(std::move(profile.error()));
    }
    return to_descriptor(*profile, *profile_dir);
}

bool voice_profile_is_ready(std::string_view profile_id) {
    const auto profile = find_voice_profile(profile_id);
    return profile && profile->fully_optimized;
}

}  // namespace wim_dax::tts
