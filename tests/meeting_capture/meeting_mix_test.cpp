#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_header.h"
#include "audio_toolkit/wav_reader.h"
#include "meeting_capture/meeting_mix.h"
#include "meeting_tracks.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

std::string track_bytes(const std::vector<std::int16_t>& samples) {
    std::string bytes =
        audio_toolkit::pcm16_mono_wav_header(16000, static_cast<std::uint32_t>(samples.size() * 2));
    for (const std::int16_t s : samples) {
        bytes += static_cast<char>(static_cast<std::uint16_t>(s) & 0xFF);
        bytes += static_cast<char>(static_cast<std::uint16_t>(s) >> 8);
    }
    return bytes;
}

std::vector<std::int16_t> constant(std::size_t frames, std::int16_t value) {
    return std::vector<std::int16_t>(frames, value);
}

class MeetingMix : public testing::Test {
protected:
    MeetingMix() { fs::create_directories(dir_); }

    test::TempHome home_;
    fs::path dir_ = home_.root() / "meeting";
};

TEST_F(MeetingMix, BothTracksAreAveragedAndTheShorterEndsInSilence) {
    write_file(dir_ / "system.wav", track_bytes(constant(32000, 1000)));
    write_file(dir_ / "microphone.wav", track_bytes(constant(48000, 3000)));
    ASSERT_EQ(build_meeting_mix(dir_, true).value(), 48000u);
    const auto mix = test::track_samples(dir_ / "mix.wav");
    ASSERT_EQ(mix.size(), 48000u);
    EXPECT_EQ(mix.front(), 2000);
    EXPECT_EQ(mix[31999], 2000);
    EXPECT_EQ(mix[32000], 1500) << "the microphone alone at half level";
    EXPECT_EQ(mix.back(), 1500);
    EXPECT_EQ(fs::file_size(dir_ / "mix.wav"), 44u + 2 * 48000);
    EXPECT_FALSE(fs::exists(dir_ / "mix.partial.wav"));
}

TEST_F(MeetingMix, WithoutTheMicrophoneTheSystemPassesThroughTheFloatRoundTrip) {
    write_file(dir_ / "system.wav", track_bytes({16384, 32767, -32768, 0, -1}));
    write_file(dir_ / "microphone.wav", track_bytes(constant(100, 3000)));
    ASSERT_EQ(build_meeting_mix(dir_, false).value(), 5u);
    EXPECT_EQ(test::track_samples(dir_ / "mix.wav"),
              (std::vector<std::int16_t>{16384, 32766, -32767, 0, -1}));
}

TEST_F(MeetingMix, AnExistingMixIsNeverReplaced) {
    write_file(dir_ / "system.wav", track_bytes(constant(10, 1000)));
    write_file(dir_ / "microphone.wav", track_bytes(constant(10, 3000)));
    ASSERT_TRUE(build_meeting_mix(dir_, true));
    const std::string system = read_file(dir_ / "system.wav");
    const std::string microphone = read_file(dir_ / "microphone.wav");
    const std::string mix = read_file(dir_ / "mix.wav");
    EXPECT_EQ(build_meeting_mix(dir_, true).error(),
              "A completed meeting mix already exists; originals were left unchanged.");
    EXPECT_EQ(read_file(dir_ / "system.wav"), system);
    EXPECT_EQ(read_file(dir_ / "microphone.wav"), microphone);
    EXPECT_EQ(read_file(dir_ / "mix.wav"), mix);
}

TEST_F(MeetingMix, AStalePartialMixIsReplacedAndMissingTracksAreReported) {
    EXPECT_EQ(build_meeting_mix(dir_, false).error(), "No such file or directory");
    write_file(dir_ / "system.wav", track_bytes(constant(20, 700)));
    EXPECT_EQ(build_meeting_mix(dir_, true).error(), "No such file or directory")
        << "the microphone track is missing";
    write_file(dir_ / "mix.partial.wav", "left by a crash");
    ASSERT_EQ(build_meeting_mix(dir_, false).value(), 20u);
    EXPECT_EQ(test::track_samples(dir_ / "mix.wav"), constant(20, 700));
    EXPECT_FALSE(fs::exists(dir_ / "mix.partial.wav"));
}

TEST_F(MeetingMix, FinishingATrackPadsToTheTargetOrRewritesOnlyTheHeader) {
    auto system = open_track_writer(dir_ / "system.partial.wav");
    auto microphone = open_track_writer(dir_ / "microphone.partial.wav");
    ASSERT_TRUE(system && microphone);
    ASSERT_TRUE(append_track_samples(*system, std::vector<float>(100, 0.5F), 0, 16000, 1));
    ASSERT_TRUE(append_track_samples(*microphone, std::vector<float>(60, 0.5F), 0, 16000, 1));
    const std::string data = read_file(dir_ / "system.partial.wav").substr(44);

    const auto system_stats = finish_track(std::move(*system), 50);
    const auto microphone_stats = finish_track(std::move(*microphone), 100);
    ASSERT_TRUE(system_stats && microphone_stats);
    EXPECT_EQ(system_stats->frames, 100u) << "a smaller target adds nothing";
    EXPECT_EQ(microphone_stats->frames, 100u);
    EXPECT_EQ(microphone_stats->inserted_silence_frames, 40u);
    const std::string finished = read_file(dir_ / "system.partial.wav");
    EXPECT_EQ(finished.substr(0, 44), audio_toolkit::pcm16_mono_wav_header(16000, 200));
    EXPECT_EQ(finished.substr(44), data);
    EXPECT_EQ(test::track_samples(dir_ / "microphone.partial.wav").size(), 100u);
}

}  // namespace
}  // namespace wim_dax::meeting_capture
