#include "convo/continuous_cloning.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::convo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "wim_dax::managers::continuous_cloning";
constexpr std::string_view kReferenceFile = "reference.wav";
constexpr std::array<std::string_view, 12> kFillerWords{"um", "uh", "hm", "hmm",  "ah",   "eh",
                                                        "er", "so", "ok", "like", "well", "okay"};

std::mutex& append_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::expected<std::optional<std::string>, std::string> find_active_improvement_profile() {
    const auto dir = tts::tts_profiles_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::error_code error;
    if (!fs::exists(*dir, error)) {
        return std::nullopt;
    }
    fs::directory_iterator entries(*dir, error);
    if (error) {
        return std::unexpected("Failed to read TTS profile directory: " + error.message());
    }
    for (const auto& entry : entries) {
        std::error_code unreadable;
        if (!entry.is_directory(unreadable) || unreadable) {
            continue;
        }
        const auto profile = tts::load_voice_profile(entry.path());
        if (profile && profile->continuous_improvement_enabled) {
            return profile->id;
        }
    }
    return std::nullopt;
}

}  // namespace

bool counts_as_speech(std::string_view text) {
    const auto trimmed = text::trim(text);
    // Letters, digits and white space are kept; ASCII punctuation and symbols are dropped.
    std::string kept;
    for (std::size_t at = 0; at < trimmed.size();) {
        const auto c = text::decode_utf8_at(trimmed, at);
        const bool ascii = c.code < 0x80;
        if (text::is_white_space(c.code)) {
            kept += ' ';
        } else if (!ascii || std::isalnum(static_cast<unsigned char>(c.code))) {
            kept.append(trimmed.substr(at, c.length));
        }
        at += c.length;
    }
    kept = text::to_lower_ascii(kept);
    int words = 0;
    std::size_t at = 0;
    while (at < kept.size()) {
        const auto begin = kept.find_first_not_of(' ', at);
        if (begin == std::string::npos) {
            break;
        }
        const auto end = std::min(kept.find(' ', begin), kept.size());
        const std::string_view word(kept.data() + begin, end - begin);
        if (std::ranges::find(kFillerWords, word) == kFillerWords.end()) {
            ++words;
        }
        at = end;
    }
    return words >= 2;
}

std::expected<tts::StoredTtsVoiceProfile, std::string> append_audio_to_profile(
    const std::string& profile_id, std::span<const float> samples_24k) {
    std::lock_guard lock(append_mutex());
    const auto dir = tts::tts_profiles_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    const fs::path folder = *dir / profile_id;
    std::error_code error;
    if (!tts::is_plain_component(profile_id) || !fs::is_directory(folder, error)) {
        return std::unexpected(std::string("Voice profile not found."));
    }
    auto profile = tts::load_voice_profile(folder);
    if (!profile) {
        return std::unexpected(profile.error());
    }
    if (profile->id != profile_id) {
        return std::unexpected(std::string("Voice profile not found."));
    }
    const float threshold = profile->satisfactory_threshold_secs;
    // A threshold of nothing would keep no samples and wipe the user's reference recording.
    if (!std::isfinite(threshold) || threshold <= 0.0f) {
        return std::unexpected(
            "its satisfactory threshold is not above 0, so its reference recording is kept");
    }
    std::vector<float> samples;
    const fs::path reference = folder / kReferenceFile;
    if (fs::exists(reference, error)) {
        auto existing = audio_toolkit::read_wav_file_samples(reference);
        if (!existing) {
            return std::unexpected(existing.error());
        }
        samples = std::move(existing->samples);
    }
    samples.insert(samples.end(), samples_24k.begin(), samples_24k.end());
    const auto keep = static_cast<std::size_t>(threshold * tts::kReferenceSampleRate);
    if (samples.size() > keep) {
        samples.erase(samples.begin(),
                      samples.begin() + static_cast<std::ptrdiff_t>(samples.size() - keep));
    }
    if (auto written = tts::write_normalized_reference_wav(reference, samples); !written) {
        return std::unexpected(written.error());
    }
    profile->reference_audio_file_name = std::string(kReferenceFile);
    profile->sample_rate_hz = tts::kReferenceSampleRate;
    profile->collected_audio_duration_secs =
        static_cast<float>(samples.size()) / static_cast<float>(tts::kReferenceSampleRate);
    if (profile->collected_audio_duration_secs >= threshold) {
        profile->continuous_improvement_enabled = false;
        profile->fully_optimized = true;
    }
    if (auto saved = tts::save_voice_profile(folder, *profile); !saved) {
        return std::unexpected(saved.error());
    }
    return *profile;
}

void run_continuous_cloning(platform::EventSink& events, std::span<const float> samples,
                            std::string_view text) {
    const auto active = find_active_improvement_profile();
    if (!active) {
        log::warn(kLog, "Failed to find active improvement profile: {}", active.error());
        return;
    }
    if (!*active) {
        return;
    }
    const std::string& profile_id = **active;
    const float seconds = static_cast<float>(samples.size()) / kCloningSourceRateHz;
    if (seconds < kCloningMinSegmentSecs) {
        log::debug(kLog, "Continuous cloning: skipping segment ({:.1f}s < {:.1f}s minimum)",
                   seconds, kCloningMinSegmentSecs);
        return;
    }
    if (!counts_as_speech(text)) {
        log::debug(kLog, "Continuous cloning: skipping filler-only transcript");
        return;
    }
    const auto resampled =
        tts::resample_linear(samples, kCloningSourceRateHz, tts::kReferenceSampleRate);
    if (resampled.empty()) {
        return;
    }
    const auto profile = append_audio_to_profile(profile_id, resampled);
    if (!profile) {
        log::warn(kLog, "Continuous cloning: failed to append audio to profile '{}': {}",
                  profile_id, profile.error());
        return;
    }
    const float total = profile->collected_audio_duration_secs;
    log::info(kLog, "Continuous cloning: appended {:.1f}s to profile '{}' (total: {:.1f}s)",
              seconds, profile_id, total);
    (void)events.emit("voice-profile-progress",
                      {{"profile_id", profile_id},
                       {"collected_duration_secs",
                        std::isfinite(total) ? nlohmann::json(total) : nlohmann::json(nullptr)}});
    if (profile->fully_optimized) {
        log::info(kLog, "Continuous cloning: profile '{}' reached satisfactory threshold!",
                  profile_id);
        (void)events.emit("voice-profile-optimized", {{"profile_id", profile_id}});
    }
}

}  // namespace wim_dax::convo
