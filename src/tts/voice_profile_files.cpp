#include "tts/voice_profile_files.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_writer.h"
#include "platform/json/shortest_float.h"
#include "platform/kv_store/file_write.h"

namespace wim_dax::tts {
namespace {

std::string json_text(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text).dump() : "null";
}

std::string json_float(float value) {
    return std::isfinite(value) ? json::format_shortest(value) : "null";
}

std::string json_list(const std::vector<std::string>& list) {
    if (list.empty()) {
        return "[]";
    }
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += (i == 0 ? "\n    " : ",\n    ") + nlohmann::json(list[i]).dump();
    }
    return out + "\n  ]";
}

}  // namespace

std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t from_rate,
                                   std::uint32_t to_rate) {
    if (samples.empty() || from_rate == to_rate) {
        return {samples.begin(), samples.end()};
    }
    const double ratio = static_cast<double>(to_rate) / static_cast<double>(from_rate);
    const auto count = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::round(ratio * static_cast<double>(samples.size()))));
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double position = static_cast<double>(i) / ratio;
        const auto k = std::min(static_cast<std::size_t>(std::floor(position)), samples.size() - 1);
        const auto k2 = std::min(k + 1, samples.size() - 1);
        float value = samples[k];
        if (k2 != k) {
            const auto f = static_cast<float>(position - static_cast<double>(k));
            value = (1.0f - f) * samples[k] + f * samples[k2];
        }
        out[i] = std::clamp(value, -1.0f, 1.0f);
    }
    return out;
}

std::expected<void, std::string> write_normalized_reference_wav(const std::filesystem::path& path,
                                                                std::span<const float> samples) {
    const auto bytes = audio_toolkit::pcm16_mono_wav_bytes(samples, kReferenceSampleRate);
    // A person's voice: written for this user alone, whole or not at all.
    if (auto written = kv_store::write_file_atomically(path, bytes); !written) {
        return std::unexpected(
            fmt::format("Failed to create normalized reference WAV: {}", written.error()));
    }
    return {};
}

std::string profile_json_text(const StoredTtsVoiceProfile& p) {
    const std::pair<std::string_view, std::string> members[] = {
        {"id", nlohmann::json(p.id).dump()},
        {"label", nlohmann::json(p.label).dump()},
        {"description", json_text(p.description)},
        {"transcript", json_text(p.transcript)},
        {"compatible_provider_ids", json_list(p.compatible_provider_ids)},
        {"compatible_model_ids", json_list(p.compatible_model_ids)},
        {"reference_audio_file_name", json_text(p.reference_audio_file_name)},
        {"sample_rate_hz", p.sample_rate_hz ? std::to_string(*p.sample_rate_hz) : "null"},
        {"continuous_improvement_enabled", p.continuous_improvement_enabled ? "true" : "false"},
        {"collected_audio_duration_secs", json_float(p.collected_audio_duration_secs)},
        {"satisfactory_threshold_secs", json_float(p.satisfactory_threshold_secs)},
        {"fully_optimized", p.fully_optimized ? "true" : "false"},
    };
    std::string out = "{";
    for (std::size_t i = 0; i < std::size(members); ++i) {
        out +=
            fmt::format("{}\n  \"{}\": {}", i == 0 ? "" : ",", members[i].first, members[i].second);
    }
    return out + "\n}";
}

std::expected<void, std::string> save_voice_profile(const std::filesystem::path& profile_dir,
                                                    const StoredTtsVoiceProfile& profile) {
    auto written =
        kv_store::write_file_atomically(profile_dir / "profile.json", profile_json_text(profile));
    if (!written) {
        return std::unexpected("Failed to write TTS profile metadata: " + written.error());
    }
    return {};
}

}  // namespace wim_dax::tts
