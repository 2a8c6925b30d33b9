#pragma once

// What a meeting folder must hold after about three seconds of the PulseDaemon's tone were
// recorded from the whole system and the microphone.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/wav_peak.h"

namespace wim_dax::test {

inline constexpr std::uintmax_t kThreeSecondsOfFrames = 48'000;
inline constexpr std::uintmax_t kRecordingFrameTolerance = 3'200;

// Frames of a 16-bit mono track with its 44-byte header.
inline std::uintmax_t track_frames(const std::filesystem::path& path) {
    const auto size = std::filesystem::file_size(path);
    return size < 44 ? 0 : (size - 44) / 2;
}

inline void expect_three_seconds_of_tone(const std::filesystem::path& dir) {
    for (const char* partial :
         {"system.partial.wav", "microphone.partial.wav", "mix.partial.wav"}) {
        EXPECT_FALSE(std::filesystem::exists(dir / partial)) << partial;
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "system.wav"));
    ASSERT_TRUE(std::filesystem::exists(dir / "microphone.wav"));
    ASSERT_TRUE(std::filesystem::exists(dir / "mix.wav"));
    const auto system = track_frames(dir / "system.wav");
    testing::Test::RecordProperty("system_frames", std::to_string(system));
    EXPECT_EQ(track_frames(dir / "microphone.wav"), system);
    EXPECT_EQ(track_frames(dir / "mix.wav"), system);
    EXPECT_NEAR(static_cast<double>(system), static_cast<double>(kThreeSecondsOfFrames),
                static_cast<double>(kRecordingFrameTolerance));
    EXPECT_GT(wav_peak(dir / "system.wav"), 0.05) << "the system track is silent";
    EXPECT_GT(wav_peak(dir / "microphone.wav"), 0.05) << "the microphone track is silent";
}

}  // namespace wim_dax::test
