/*
 * Makes a new library item from an existing one by changing its speed, sample rate and effect. The
 * request is checked first, then the source is looked up in the index, decoded, stretched or
 * shortened, resampled, coloured and peak-limited. The result is written to a new WAV, and only
 * then is its entry filed, so the index never names a copy whose file could not be written. The
 * source's entry and file are only read.
 */
#include "story_studio/commands/story_processed_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/core.h>

#include "platform/random/random.h"
#include "story_studio/story_assembly.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_library.h"
#include "story_studio/story_render_jobs.h"

namespace wim_dax::story_studio {
namespace {

constexpr std::array<float, 6> kSpeeds{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
constexpr std::array<std::uint32_t, 4> kSampleRates{16000, 24000, 44100, 48000};

float round_to_hundredths(float rate) {
    return std::round(rate * 100.0f) / 100.0f;
}

// Expects a rate already rounded to hundredths; the tolerance only absorbs float error. A request
// for 1.254 has become 1.25 and passes, while 1.26 is 0.01 away from the nearest speed and is
// refused.
bool supported_speed(float rate) {
    return std::ranges::any_of(kSpeeds,
                               [&](float speed) { return std::abs(rate - speed) < 0.001f; });
}

std::string_view effect_label(StoryAudioEffectPreset preset) {
    switch (preset) {
        case StoryAudioEffectPreset::VoicePolish:
            return "voice polish";
        case StoryAudioEffectPreset::Radio:
            return "radio";
        case StoryAudioEffectPreset::WarmRoom:
            return "warm room";
        // Clean has no label; the title builder leaves the effect out for it.
        case StoryAudioEffectPreset::Clean:
            break;
    }
    return {};
}

}  // namespace

std::vector<float> change_playback_rate(std::span<const float> samples, float rate) {
    const std::size_t n = samples.size();
    if (n == 0) {
        return {};
    }
    if (std::abs(rate - 1.0f) < std::numeric_limits<float>::epsilon()) {
        return {samples.begin(), samples.end()};
    }
    // The new length is the old one divided by the rate, and at least one sample. The rate must be
    // above zero, since the quotient would otherwise have no valid conversion to a size; the
    // command guarantees this by checking the rate first.
    const auto m = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::round(static_cast<double>(n) / rate)));
    if (m == n) {
        return {samples.begin(), samples.end()};
    }
    // Has to return before the step is computed, which divides by m - 1.
    if (m == 1) {
        return {samples.front()};
    }
    if (n == 1) {
        return std::vector<float>(m, samples.front());
    }
    std::vector<float> out(m);
    // Spreads the m output positions evenly from 0 to n - 1. With n = 5 and rate 2, m is
    // round(2.5) = 3 and the step is 4 / 2 = 2, so samples 0, 2 and 4 are taken. With n = 3 and
    // rate 0.5, m is 6 and the step 0.4, so most outputs blend two neighbours.
    const double step = static_cast<double>(n - 1) / static_cast<double>(m - 1);
    for (std::size_t i = 0; i < m; ++i) {
        const double position = step * static_cast<double>(i);
        const auto k = static_cast<std::size_t>(position);  // the floor: never negative
        const auto f = static_cast<float>(position - static_cast<double>(k));
        // The last position falls on n - 1, where k + 1 would be past the end; both indexes are
        // clamped for that.
        const std::size_t k2 = std::min(k + 1, n - 1);
        out[i] = (1.0f - f) * samples[std::min(k, n - 1)] + f * samples[k2];
    }
    return out;
}

std::string format_playback_rate(float rate) {
    if (std::abs(rate - std::trunc(rate)) < 0.001f) {
        return fmt::format("{:.0f}", rate);
    }
    std::string text = fmt::format("{:.2f}", rate);
    while (text.ends_with('0')) {
        text.pop_back();
    }
    // Reached with a bare point when two decimals round to a whole number: 0.999 prints as "1.00",
    // is stripped to "1." and ends as "1".
    if (text.ends_with('.')) {
        text.pop_back();
    }
    return text;
}

std::string processed_story_audio_title(std::string_view source_title, std::uint32_t sample_rate_hz,
                                        StoryAudioEffectPreset preset, float rate) {
    // 48000 gives "48 kHz", 44100 gives "44.1 kHz".
    const std::string rate_label =
        sample_rate_hz % 1000 == 0
            ? fmt::format("{} kHz", sample_rate_hz / 1000)
            : fmt::format("{:.1f} kHz", static_cast<float>(sample_rate_hz) / 1000.0f);
    std::string detail = fmt::format("processed {}x {}", format_playback_rate(rate), rate_label);
    if (preset != StoryAudioEffectPreset::Clean) {
        detail += fmt::format(" {}", effect_label(preset));
    }
    return fmt::format("{} ({})", story_title_or_default(source_title), detail);
}

std::expected<StoryAudioItem, std::string> create_processed_story_audio(
    shell::App& app, const ProcessStoryAudioRequest& request) {
    if (!std::isfinite(request.playback_rate)) {
        return std::unexpected(std::string("Playback speed must be a finite number."));
    }
    const float rate = round_to_hundredths(request.playback_rate);
    if (!supported_speed(rate)) {
        return std::unexpected(std::string("Choose a supported playback speed."));
    }
    if (std::ranges::find(kSampleRates, request.sample_rate_hz) == kSampleRates.end()) {
        return std::unexpected(std::string("Choose a supported sample rate."));
    }
    const auto items = load_story_audio_items();
    if (!items) {
        return std::unexpected(items.error());
    }
    const auto found = std::ranges::find(*items, request.id, &StoryAudioItem::id);
    if (found == items->end()) {
        return std::unexpected(std::string("Story audio item no longer exists."));
    }
    // Refers into `items`, which must stay alive and unchanged until the copy is filed.
    const StoryAudioItem& source = *found;
    std::error_code missing;
    (void)std::filesystem::status(source.output_path, missing);
    if (missing) {
        return std::unexpected(std::string("Story audio file no longer exists."));
    }
    // The rate in the WAV header wins over the one in the index, which serves only when the header
    // yields none.
    const std::uint32_t source_rate =
        read_wav_sample_rate(source.output_path).value_or(source.sample_rate_hz);
    auto decoded = decode_rendered_audio(source.output_path, source_rate);
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    // The speed change works on samples at the source's rate and the resampling follows. Two
    // seconds at 24000 Hz are 48000 samples; speed 2 leaves 24000, which is one second, and
    // resampling to another rate keeps that second.
    auto samples = resample_story_audio(change_playback_rate(*decoded, rate), source_rate,
                                        request.sample_rate_hz);
    apply_story_audio_effect(samples, request.sample_rate_hz, request.audio_effect);
    // Runs after the effect, so the limit applies to the samples that are written.
    limit_story_peak(samples);

    // Starts as a full copy, so every field not set below, such as the script text, carries over
    // from the source.
    StoryAudioItem copy = source;
    copy.id = random::uuid_v4();
    copy.title = processed_story_audio_title(source.title, request.sample_rate_hz,
                                             request.audio_effect, rate);
    const auto output = new_story_audio_output_path(copy.title);
    if (!output) {
        return std::unexpected(output.error());
    }
    if (auto written = write_story_wav(*output, samples, request.sample_rate_hz); !written) {
        return std::unexpected(written.error());
    }
    copy.output_path = output->string();
    // The source's clip folder stays the source's alone: a second entry naming it would keep the
    // folder from being removed when the source is deleted.
    copy.clips_path.reset();
    copy.created_at_ms = now_unix_ms();
    // Taken from the processed samples, not the source: 24000 samples at 48000 Hz are 500 ms.
    copy.duration_ms = story_samples_to_ms(samples.size(), request.sample_rate_hz);
    copy.sample_rate_hz = request.sample_rate_hz;
    copy.audio_effect = request.audio_effect;
    copy.starred = false;
    // The locked update keeps every entry filed since the read above.
    if (auto filed = upsert_story_audio_item(copy); !filed) {
        return std::unexpected(filed.error());
    }
    emit_story_audio_updated(app);
    return copy;
}

}  // namespace wim_dax::story_studio
