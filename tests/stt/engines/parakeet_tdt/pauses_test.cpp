// Where a long recording is cut into the pieces the encoder hears whole: in the middle of the
// longest pause near the longest piece's end, never past it, and not at all when it fits in one
// piece.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "stt/engines/parakeet_tdt/pauses.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr std::size_t kRate = 16000;

struct Pause {
    std::size_t from;
    std::size_t length;
    float hiss = 0.0f;  // the standard deviation of the noise heard in it
};

// A tone throughout but in the pauses, which hold only their hiss.
std::vector<float> tone_with_pauses(std::size_t length, const std::vector<Pause>& pauses) {
    std::mt19937 random(7);
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 220 * i / kRate));
    }
    for (const auto& pause : pauses) {
        std::normal_distribution<float> hiss(0.0f, pause.hiss);
        for (std::size_t i = pause.from; i < pause.from + pause.length; ++i) {
            samples[i] = pause.hiss > 0.0f ? hiss(random) : 0.0f;
        }
    }
    return samples;
}

struct PauseCase {
    const char* name;
    std::size_t length;
    std::vector<Pause> pauses;
    std::vector<std::size_t> ends;  // where the pieces end, or one of these:
};

constexpr std::size_t kInTheMiddleOfTheLastPause = 0;  // within 0.2 s of its middle
constexpr std::size_t kInTheSearch = 1;  // within the last `search` samples of the longest piece

class ParakeetPieces : public ::testing::TestWithParam<PauseCase> {};

TEST_P(ParakeetPieces, MeetInTheLongestPause) {
    const auto& c = GetParam();
    const PieceLimits limits;
    const auto samples = tone_with_pauses(c.length, c.pauses);
    const auto ends = piece_ends(samples, limits);
    ASSERT_EQ(ends.size(), c.ends.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        EXPECT_LE(ends[i] - begin, limits.longest) << "piece " << i;
        if (c.ends[i] == kInTheMiddleOfTheLastPause) {
            const auto& pause = c.pauses.back();
            EXPECT_NEAR(static_cast<double>(ends[i]),
                        static_cast<double>(pause.from + pause.length / 2), 0.2 * kRate)
                << "piece " << i;
        } else if (c.ends[i] == kInTheSearch) {
            EXPECT_GE(ends[i] - begin, limits.longest - limits.search) << "piece " << i;
        } else {
            EXPECT_EQ(ends[i], c.ends[i]) << "piece " << i;
        }
        begin = ends[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParakeetPieces,
    ::testing::Values(
        // Half a minute: one piece, the pause notwithstanding.
        PauseCase{"fits_whole", 30 * kRate, {{15 * kRate, kRate}}, {30 * kRate}},
        // A pause 22 s in: the first piece ends there, the rest is the second.
        PauseCase{"pause_in_reach",
                  50 * kRate,
                  {{22 * kRate, kRate}},
                  {kInTheMiddleOfTheLastPause, 50 * kRate}},
        // A pause too early to reach from the piece's end is passed over for the quietest
        // moment of the search, as speech without pauses is.
        PauseCase{
            "pause_out_of_reach", 40 * kRate, {{5 * kRate, kRate}}, {kInTheSearch, 40 * kRate}},
        // A room's hiss in both pauses, a little fainter in the short one: the piece ends in the
        // middle of the long silence, not just after the last word before the quietest moment.
        PauseCase{"longest_of_hissing_pauses",
                  50 * kRate,
                  {{17 * kRate, kRate / 2, 0.0008f}, {21 * kRate, 6 * kRate, 0.001f}},
                  {kInTheMiddleOfTheLastPause, 50 * kRate}},
        // Digital silence: the longest run of it, whatever the quietest spans around.
        PauseCase{"longest_of_silent_pauses",
                  50 * kRate,
                  {{16 * kRate, kRate}, {20 * kRate, 4 * kRate}},
                  {kInTheMiddleOfTheLastPause, 50 * kRate}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet_tdt
