#pragma once

// Meeting tracks for the analysis tests, written by the track writer: silence with bursts of
// sound at known sample positions.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <vector>

#include "audio_toolkit/wav_reader.h"

#include <gtest/gtest.h>

#include "meeting_capture/meeting_mix.h"
#include "meeting_capture/track_writer.h"

namespace wim_dax::test {

struct Burst {
    std::uint64_t start = 0;  // sample index in the track
    std::uint64_t length = 1;
    float level = 0.25F;  // a constant level, or the peak of a 1 kHz tone
    bool tone = false;
};

// A 1 kHz cosine starts at its peak, so the burst's first sample is always sound.
inline float burst_sample(const Burst& burst, std::uint64_t at) {
    if (!burst.tone) {
        return burst.level;
    }
    const double phase = 2.0 * std::numbers::pi * 1000.0 * static_cast<double>(at) / 16000.0;
    return burst.level * static_cast<float>(std::cos(phase));
}

inline void write_track(const std::filesystem::path& path, std::uint64_t frames,
                        const std::vector<Burst>& bursts = {}) {
    std::vector<float> samples(frames, 0.0F);
    for (const auto& burst : bursts) {
        for (std::uint64_t i = 0; i < burst.length && burst.start + i < frames; ++i) {
            samples[burst.start + i] = burst_sample(burst, i);
        }
    }
    auto writer = meeting_capture::open_track_writer(path);
    ASSERT_TRUE(writer) << writer.error();
    ASSERT_TRUE(meeting_capture::append_track_samples(*writer, samples, 0,
                                                      meeting_capture::kTrackSampleRate, 1));
    auto finished = meeting_capture::finish_track(std::move(*writer), frames);
    ASSERT_TRUE(finished) << finished.error();
}

// Every sample of a 16-bit file, in order.
inline std::vector<std::int16_t> track_samples(const std::filesystem::path& path) {
    auto reader = audio_toolkit::WavReader::open_file(path);
    EXPECT_TRUE(reader) << reader.error();
    std::vector<std::int16_t> out;
    for (std::uint32_t i = 0; reader && i < reader->total_samples(); ++i) {
        out.push_back(static_cast<std::int16_t>(*reader->read_int()));
    }
    return out;
}

// The level that the track writer stores as exactly `value`.
inline float level_of(std::int16_t value) {
    return static_cast<float>(value) / 32767.0F;
}

}  // namespace wim_dax::test
