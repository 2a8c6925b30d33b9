/*
 * Makes processed copies of library audio at other speeds, sample rates and effects, then checks
 * the new files by decoding them. Sources are short generated WAVs entered in the library index,
 * and each accepted request must add a separate entry and announce one update. Sources have to be
 * added before any copy is made, because the index is saved from the fixture's own list, which
 * does not learn of copies. Refused requests must return a fixed message and announce nothing.
 */
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "story_commands_fixture.h"

#include "audio_toolkit/wav_header.h"
#include "story_studio/commands/story_processed_audio.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_audio_library.h"
#include "support/file_bytes.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;
using Preset = StoryAudioEffectPreset;

// Holds the source entries and the helpers that add, process and decode them.
class ProcessedStoryAudio : public test::StoryCommandsTest {
protected:
    // A library entry over a 24 kHz WAV of these samples.
    void add(const std::string& id, const std::string& title, const std::vector<float>& samples) {
        const fs::path path = stories_ / (id + ".wav");
        ASSERT_TRUE(write_story_wav(path, samples, kStorySampleRate));
        // The clips path and the star are set so that a test can see the copy does not take them
        // over; the line count is set to see that it does.
        items_.push_back({.id = id,
                          .title = title,
                          .output_path = path.string(),
                          .clips_path = (stories_ / "r" / "clips.json").string(),
                          .created_at_ms = 1000,
                          .line_count = 3,
                          .starred = true});
        ASSERT_TRUE(save_story_audio_index(items_));
    }

    // Passes the request on unchecked, so tests can send unsupported speeds and rates.
    std::expected<StoryAudioItem, std::string> process(const std::string& id, float rate,
                                                       std::uint32_t sample_rate,
                                                       Preset preset = Preset::Clean) {
        return create_processed_story_audio(*app_, {.id = id,
                                                    .playback_rate = rate,
                                                    .sample_rate_hz = sample_rate,
                                                    .audio_effect = preset});
    }

    // A sawtooth that repeats every 100 samples and runs from -peak to +peak: index 0 gives peak *
    // (0 - 0.5) * 2 = -peak, index 99 gives +peak. Any count of 100 or more therefore reaches the
    // full peak.
    static std::vector<float> ramp(std::size_t count, float peak) {
        std::vector<float> samples(count);
        for (std::size_t i = 0; i < count; ++i) {
            samples[i] = peak * (static_cast<float>(i % 100) / 99.0f - 0.5f) * 2.0f;
        }
        return samples;
    }

    // Decodes at the item's own rate, so the number of samples is that of the file and not of a
    // resampled version. A failed decode is reported and gives an empty list.
    static std::vector<float> decoded(const StoryAudioItem& item) {
        auto samples = decode_rendered_audio(item.output_path, item.sample_rate_hz);
        EXPECT_TRUE(samples) << samples.error();
        return samples.value_or(std::vector<float>{});
    }

    // The sources only, in the order added; add() writes the whole list to the index each time.
    StoryAudioItems items_;
};

TEST_F(ProcessedStoryAudio, SpeedsAndRatesAreCheckedInOrder) {
    add("rain", "Rain", ramp(2400, 0.5f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate;
        std::uint32_t sample_rate;
        std::string error;  // empty: accepted
    };
    // 1.249 and 0.504 are close enough to the supported 1.25 and 0.5 to be accepted, while 1.3 is
    // too far off. The NaN case also has a bad sample rate and must still report the speed, which
    // fixes the order of the checks.
    for (const auto& c : std::vector<Case>{
             {1.249f, 48000, ""},
             {0.504f, 16000, ""},
             {1.3f, 48000, "Choose a supported playback speed."},
             {nan, 22050, "Playback speed must be a finite number."},
             {std::numeric_limits<float>::infinity(), 48000,
              "Playback speed must be a finite number."},
             {1.0f, 22050, "Choose a supported sample rate."},
         }) {
        const auto made = process("rain", c.rate, c.sample_rate);
        if (c.error.empty()) {
            // GoogleTest evaluates the streamed part only when the check fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(made) << c.rate << ": " << made.error();
        } else {
            ASSERT_FALSE(made) << c.rate;
            EXPECT_EQ(made.error(), c.error) << c.rate;
        }
    }
    // Ids are compared with case, so "RAIN" does not find "rain".
    EXPECT_EQ(process("RAIN", 1.0f, 48000).error(), "Story audio item no longer exists.");
    // One event for each of the two accepted cases; the refusals add none.
    EXPECT_EQ(events_->count("story-audio-updated"), 2u);
}

TEST_F(ProcessedStoryAudio, LengthsTitlesAndTheNewEntry) {
    // The loud source is asked for a peak of 1.6, beyond full scale, and the quiet one stays well
    // under the 0.95 limit. The blank title of the quiet one tests the default title.
    add("loud", "Rain", ramp(2401, 1.6f));
    add("quiet", "   ", ramp(2400, 0.5f));
    struct Case {
        std::string id;
        float rate;
        std::uint32_t sample_rate;
        Preset preset;
        // Expected length of the copy, where 0 means that the length is not checked.
        std::size_t samples;
        std::string title;
    };
    // Length is source samples / speed * new rate / 24000, rounded up where it is not whole: 2401
    // / 2 = 1200.5 gives 1201, and 2401 at 48 kHz gives 4802. The title shows speed and rate
    // without trailing zeros and names the effect only when it is not the clean one.
    for (const auto& c : std::vector<Case>{
             {"loud", 1.0f, 24000, Preset::Clean, 2401, "Rain (processed 1x 24 kHz)"},
             {"loud", 2.0f, 24000, Preset::Clean, 1201, "Rain (processed 2x 24 kHz)"},
             {"loud", 0.5f, 24000, Preset::Clean, 4802, "Rain (processed 0.5x 24 kHz)"},
             {"loud", 1.25f, 44100, Preset::WarmRoom, 0,
              "Rain (processed 1.25x 44.1 kHz warm room)"},
             {"loud", 1.0f, 48000, Preset::Clean, 4802, "Rain (processed 1x 48 kHz)"},
             {"quiet", 1.0f, 48000, Preset::Clean, 4800, "Untitled Story (processed 1x 48 kHz)"},
         }) {
        SCOPED_TRACE(c.title);
        const auto made = process(c.id, c.rate, c.sample_rate, c.preset);
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(made->title, c.title);
        EXPECT_EQ(made->sample_rate_hz, c.sample_rate);
        EXPECT_EQ(made->audio_effect, c.preset);
        EXPECT_FALSE(made->starred);
        EXPECT_FALSE(made->clips_path);
        EXPECT_EQ(made->line_count, 3u);
        // 36 characters is the length of a UUID written with hyphens; the copy gets an id of its
        // own instead of one built from the source's.
        EXPECT_EQ(made->id.size(), 36u);
        EXPECT_EQ(read_wav_sample_rate(made->output_path).value_or(0), c.sample_rate);
        const auto samples = decoded(*made);
        if (c.samples != 0) {
            EXPECT_EQ(samples.size(), c.samples);
        }
        // Duration follows the processed audio, not the source: 4802 samples at 24 kHz are about
        // 200 ms, twice the original.
        EXPECT_EQ(made->duration_ms, story_samples_to_ms(samples.size(), c.sample_rate));
        float peak = 0.0f;
        for (const float s : samples) {
            peak = std::max(peak, std::abs(s));
        }
        // The limit is 0.95; the extra 0.001 leaves room for rounding in the stored samples.
        EXPECT_LE(peak, 0.951f);
        if (c.id == "quiet") {
            EXPECT_NEAR(peak, 0.5f, 0.01f);  // not scaled
        } else if (c.rate == 1.0f && c.sample_rate == 24000) {
            EXPECT_NEAR(peak, 0.95f, 0.01f);  // scaled down as a whole
        }
    }
    const auto items = load_story_audio_items();
    ASSERT_TRUE(items) << items.error();
    // Two sources and six copies. Ids and paths must all differ, or one copy would replace another
    // made from the same source.
    EXPECT_EQ(items->size(), 8u);
    std::set<std::string> ids, paths;
    for (const auto& item : *items) {
        ids.insert(item.id);
        paths.insert(item.output_path);
    }
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(paths.size(), 8u);
    EXPECT_EQ(events_->count("story-audio-updated"), 6u);
}

TEST_F(ProcessedStoryAudio, StereoSourcesGiveMonoAndGoneFilesAreRefused) {
    // Creates the entry with a small mono file first, because the helper can write only mono; the
    // file is then overwritten in place and the entry keeps pointing to it.
    add("stereo", "Duet", ramp(10, 0.1f));
    // Replace the file by a stereo one of 1000 frames.
    std::string bytes = "RIFF";
    // A frame is two channels of two bytes, so 1000 frames take 4000 bytes.
    const std::uint32_t frames = 1000, data = frames * 4;
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk header make 36, plus the samples.
    audio_toolkit::append_le32(bytes, 36 + data);
    bytes += "WAVEfmt ";
    audio_toolkit::append_le32(bytes, 16);
    // Format 1 is plain PCM, followed by the channel count, sample rate, bytes per second, bytes
    // per frame and bits per sample. These must agree with each other for the file to be read as
    // stereo.
    audio_toolkit::append_le16(bytes, 1);
    audio_toolkit::append_le16(bytes, 2);
    audio_toolkit::append_le32(bytes, 24000);
    audio_toolkit::append_le32(bytes, 24000 * 4);
    audio_toolkit::append_le16(bytes, 4);
    audio_toolkit::append_le16(bytes, 16);
    bytes += "data";
    audio_toolkit::append_le32(bytes, data);
    for (std::uint32_t i = 0; i < frames; ++i) {
        audio_toolkit::append_le16(bytes, 8000);
        audio_toolkit::append_le16(bytes, 4000);
    }
    wim_dax::test::write_file(items_[0].output_path, bytes);
    const auto made = process("stereo", 1.0f, 24000);
    ASSERT_TRUE(made) << made.error();
    const auto samples = decoded(*made);
    // Reading the interleaved samples as mono would give 2000 here, not 1000.
    ASSERT_EQ(samples.size(), frames);
    EXPECT_NEAR(samples[frames / 2], 6000.0f / 32768.0f, 0.001f);  // the channels' mean

    fs::remove(items_[0].output_path);
    // The library's load drops an entry whose file is gone, so it is not found at all.
    const auto gone = process("stereo", 1.0f, 24000);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "Story audio item no longer exists.");
    // Only the copy made from the stereo file is announced.
    EXPECT_EQ(events_->count("story-audio-updated"), 1u);
}

}  // namespace
}  // namespace wim_dax::story_studio
