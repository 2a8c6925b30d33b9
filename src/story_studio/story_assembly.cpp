/*
 * Lays a story's items on one timeline and writes the mix as a single mono file. A cursor, counted
 * in samples, walks the items: a pause moves it forward, while audio is decoded, joined and added
 * to the buffer at the cursor. Once the timeline is complete, the chosen effect runs over the
 * whole buffer, then the peak limit, then the write. Any failure or a cancel returns early, before
 * the output path is touched.
 */
#include "story_studio/story_assembly.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/utf8.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_clip_metadata.h"

namespace wim_dax::story_studio {
namespace {

constexpr float kOverlayGain = 0.55f;
constexpr float kPeakLimit = 0.95f;

// Stops at the largest size instead of wrapping. A wrapped end would fall below the start, the
// buffer would not grow, and the mixing loop would index past it.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                           : a + b;
}

}  // namespace

std::expected<std::vector<float>, std::string> decode_joined_story_audio(
    std::span<const std::filesystem::path> files) {
    std::vector<float> piece;
    for (const auto& file : files) {
        auto samples = decode_rendered_audio(file, kStorySampleRate);
        if (!samples) {
            return std::unexpected(samples.error());
        }
        piece.insert(piece.end(), samples->begin(), samples->end());
    }
    return piece;
}

void limit_story_peak(std::span<float> samples) {
    float peak = 0.0f;
    for (const float s : samples) {
        if (!std::isnan(s)) {
            peak = std::max(peak, std::fabs(s));
        }
    }
    // A quiet story keeps its level, and a silent one never reaches the division by its zero peak.
    // A peak of 1.9 gives a scale of 0.5.
    if (peak <= kPeakLimit) {
        return;
    }
    const float scale = kPeakLimit / peak;
    for (float& s : samples) {
        s *= scale;
    }
}

std::expected<StoryAssemblyResult, std::string> assemble_story_render(
    std::span<const StoryAssemblyItem> items, const std::filesystem::path& output_path,
    const std::atomic<bool>& cancel, StoryAudioEffectPreset effect) {
    if (items.empty()) {
        return std::unexpected("No rendered audio was produced.");
    }
    StoryAssemblyResult result;
    std::vector<float> buffer;
    std::size_t cursor = 0;
    for (const auto& item : items) {
        if (cancel.load()) {
            return std::unexpected("Story rendering was cancelled.");
        }
        if (const auto* pause = std::get_if<StoryAssemblyPause>(&item)) {
            // 24 samples make a millisecond at 24000 Hz, so a pause of 500 ms moves the cursor by
            // 12000. The buffer only grows here, because an earlier piece that did not advance the
            // cursor may already reach further.
            cursor = saturating_add(cursor, std::size_t{pause->pause_ms} * 24);
            if (buffer.size() < cursor) {
                buffer.resize(cursor, 0.0f);
            }
            continue;
        }
        const auto& audio = std::get<StoryAssemblyAudio>(item);
        auto piece = decode_joined_story_audio(audio.files);
        if (!piece) {
            return std::unexpected(piece.error());
        }
        const float gain = audio.cue && audio.cue->overlay ? kOverlayGain : 1.0f;
        const std::size_t start = cursor;
        const std::size_t end = saturating_add(start, piece->size());
        if (buffer.size() < end) {
            buffer.resize(end, 0.0f);
        }
        for (std::size_t k = 0; k < piece->size(); ++k) {
            // Adds rather than assigns, since an earlier piece may still sound here. The gain
            // touches only the mix; the waveform peaks below come from the piece at full level.
            buffer[start + k] += gain * (*piece)[k];
        }
        const auto offset_ms = story_samples_to_ms(start, kStorySampleRate);
        const auto duration_ms = story_samples_to_ms(piece->size(), kStorySampleRate);
        if (audio.clip_index) {
            result.clips.push_back({.clip_index = *audio.clip_index,
                                    .waveform_peaks = story_waveform_peaks(*piece),
                                    .duration_ms = duration_ms,
                                    .offset_ms = offset_ms});
        }
        if (audio.cue) {
            result.sound_cues.push_back(
                {.sound_id = audio.cue->sound_id,
                 .title = audio.cue->title,
                 .mode =
                     audio.cue->overlay ? StorySoundCueMode::Overlay : StorySoundCueMode::Insert,
                 .output_path = text::utf8_lossy(audio.cue->output_path.native()),
                 .offset_ms = offset_ms,
                 .duration_ms = duration_ms});
        }
        // Without the advance the next item starts at the same place and sounds together with this
        // one.
        if (audio.advance) {
            cursor = end;
        }
    }
    apply_story_audio_effect(buffer, kStorySampleRate, effect);
    // Comes after the effect, whose filters and make-up gain change the peak.
    limit_story_peak(buffer);
    if (auto written = write_story_wav(output_path, buffer, kStorySampleRate); !written) {
        return std::unexpected(written.error());
    }
    // Taken from the buffer and not the cursor, so the tail of a piece that did not advance counts
    // too.
    result.duration_ms = story_samples_to_ms(buffer.size(), kStorySampleRate);
    return result;
}

}  // namespace wim_dax::story_studio
