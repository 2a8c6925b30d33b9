#include "tts/voice_profiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "history/json_fields.h"
#include "platform/json/json_source.h"
#include "platform/text/trim.h"
#include "settings/field/selected_tts_profile_id.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using json::JsonSource;
using json::ReadResult;

constexpr std::string_view kQwen3Provider = "qwen3_native";
constexpr std::string_view kQwen3Model = "qwen3-0.6b-base";
constexpr std::string_view kProfileNotFound = "Voice profile not found.";

ReadResult<std::vector<std::string>> read_string_list(JsonSource& source) {
    if (auto kind = json::expect_kind(source, JsonSource::Kind::Array, "a sequence"); !kind) {
        return std::unexpected(kind.error());
    }
    std::vector<std::string> list;
    auto read = json::for_each_element(source, [&]() -> ReadResult<void> {
        auto text = history::read_json_string(source);
        if (!text) {
            return std::unexpected(text.error());
        }
        list.push_back(std::move(*text));
        return {};
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return list;
}

ReadResult<std::optional<std::uint32_t>> read_optional_u32(JsonSource& source) {
    auto value = history::read_json_optional_u64(source);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value && **value > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(
            source.error(fmt::format("invalid value: integer `{}`, expected u32", **value)));
    }
    return value->transform([](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
}

ReadResult<StoredTtsVoiceProfile> parse_profile(std::string_view text) {
    StoredTtsVoiceProfile p;
    using history::into;
    const history::JsonField fields[] = {
        {"id", true, into(p.id, history::read_json_string)},
        {"label", true, into(p.label, history::read_json_string)},
        {"description", false, into(p.description, history::read_json_optional_string)},
        {"transcript", false, into(p.transcript, history::read_json_optional_string)},
        {"compatible_provider_ids", true, into(p.compatible_provider_ids, read_string_list)},
        {"compatible_model_ids", true, into(p.compatible_model_ids, read_string_list)},
        {"reference_audio_file_name", false,
         into(p.reference_audio_file_name, history::read_json_optional_string)},
        {"sample_rate_hz", false, into(p.sample_rate_hz, read_optional_u32)},
        {"continuous_improvement_enabled", false,
         into(p.continuous_improvement_enabled, history::read_json_bool)},
        {"collected_audio_duration_secs", false,
         into(p.collected_audio_duration_secs, history::read_json_f32)},
        {"satisfactory_threshold_secs", false,
         into(p.satisfactory_threshold_secs, history::read_json_f32)},
        {"fully_optimized", false, into(p.fully_optimized, history::read_json_bool)},
    };
    auto read = history::read_json_text(text, [&](JsonSource& source) -> ReadResult<void> {
        if (auto kind = source.peek(); kind && *kind != JsonSource::Kind::Object) {
            return std::unexpected(source.invalid_type("struct StoredTtsVoiceProfile"));
        }
        return history::read_json_object(source, fields);
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    return p;
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return text.str();
}

std::vector<std::string> normalized_list(std::vector<std::string> list) {
    std::vector<std::string> kept;
    for (const auto& entry : list) {
        if (const auto trimmed = text::trim(entry); !trimmed.empty()) {
            kept.emplace_back(trimmed);
        }
    }
    std::ranges::sort(kept);
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

}  // namespace

bool is_plain_component(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

std::expected<fs::path, std::string> tts_profiles_dir() {
    const auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected("Failed to resolve app data directory: " + data.error());
    }
    return *data / "tts" / "profiles";
}

std::expected<StoredTtsVoiceProfile, std::string> load_voice_profile(const fs::path& profile_dir) {
    const auto text = read_whole_file(profile_dir / "profile.json");
    if (!text) {
        return std::unexpected("Failed to read TTS profile metadata: " + text.error());
    }
    auto profile = parse_profile(*text);
    if (!profile) {
        return std::unexpected("Failed to parse TTS profile metadata: " + profile.error());
    }
    auto lists = normalize_profile_compatibility(std::move(profile->compatible_provider_ids),
                                                 std::move(profile->compatible_model_ids));
    profile->compatible_provider_ids = std::move(lists.provider_ids);
    profile->compatible_model_ids = std::move(lists.model_ids);
    return profile;
}

ProfileCompatibility normalize_profile_compatibility(std::vector<std::string> provider_ids,
                                                     std::vector<std::string> model_ids) {
    ProfileCompatibility lists{normalized_list(std::move(provider_ids)),
                               normalized_list(std::move(model_ids))};
    const bool placeholder =
        lists.provider_ids == std::vector<std::string>{std::string(kQwen3Provider)} &&
        lists.model_ids == std::vector<std::string>{std::string(kQwen3Model)};
    if (lists.provider_ids.empty() || lists.model_ids.empty() || placeholder) {
        return default_profile_compatibility();
    }
    return lists;
}

ProfileCompatibility default_profile_compatibility() {
    std::set<std::string, std::less<>> providers{std::string(kQwen3Provider)};
    std::set<std::string, std::less<>> models{std::string(kQwen3Model)};
    for (const auto& row : sidecar_tts_model_table()) {
        if (row.supports_voice_cloning) {
            providers.emplace(row.family);
            models.emplace(row.id);
        }
    }
    for (const auto& row : mlx_tts_model_table()) {
        if (row.supports_voice_cloning) {
            providers.emplace(row.provider_id);
            models.emplace(row.model_id);
        }
    }
    return {{providers.begin(), providers.end()}, {models.begin(), models.end()}};
}

std::expected<std::pair<StoredTtsVoiceProfile, fs::path>, std::string>
voice_profile_reference_audio(std::string_view profile_id) {
    if (!is_plain_component(profile_id)) {
        return std::unexpected(std::string(kProfileNotFound));
    }
    const auto store = tts_profiles_dir();
    if (!store) {
        return std::unexpected(store.error());
    }
    const auto folder = *store / std::string(profile_id);
    auto profile = load_voice_profile(folder);
    if (!profile) {
        return std::unexpected(profile.error());
    }
    const auto& name = profile->reference_audio_file_name;
    if (name && is_plain_component(*name)) {
        auto path = folder / *name;
        std::error_code error;
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found && !error) {
            return std::pair{std::move(*profile), std::move(path)};
        }
    }
    return std::unexpected(
        fmt::format("Voice profile '{}' does not have reference audio yet.", profile->label));
}

std::expected<std::optional<VoiceCloneReference>, std::string> mlx_voice_clone_reference(
    const settings::AppSettings& settings, std::string_view provider_id, std::string_view model_id,
    bool accepts_reference_audio) {
    const auto& selected = settings::field::selected_tts_profile_id(settings);
    if (!selected || text::trim(*selected).empty() || !accepts_reference_audio) {
        return std::nullopt;
    }
    auto found = voice_profile_reference_audio(*selected);
    if (!found) {
        return std::unexpected(found.error());
    }
    const auto& [profile, path] = *found;
    const bool compatible = std::ranges::find(profile.compatible_provider_ids, provider_id) !=
                                profile.compatible_provider_ids.end() &&
                            std::ranges::find(profile.compatible_model_ids, model_id) !=
                                profile.compatible_model_ids.end();
    if (!compatible) {
        return std::nullopt;
    }
    return VoiceCloneReference{path, profile.transcript};
}

}  // namespace wim_dax::tts
