// Where a long recording is cut into the pieces the encoder hears whole: in its quietest moment
// near the longest piece's end, never past it, and not at all when it fits in one piece.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "stt/engines/parakeet_tdt/pauses.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr std::size_t kRate = 16000;

// A tone throughout, silent over [quiet_from, quiet_from + quiet_length).
std::vector<float> tone_with_pause(std::size_t length, std::size_t quiet_from,
                                   std::size_t quiet_length) {
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        const bool quiet = i >= quiet_from && i < quiet_from + quiet_length;
        samples[i] =
            quiet ? 0.0f
                  : 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 220 * i / kRate));
    }
    return samples;
}

struct PauseCase {
    const char* name;
    std::size_t length;
    std::size_t quiet_from;
    std::size_t quiet_length;
    std::vector<std::size_t> ends;  // where the pieces end, or one of these:
};

constexpr std::size_t kInThePause = 0;
constexpr std::size_t kInTheSearch = 1;  // within the last `search` samples of the longest piece

class ParakeetPieces : public ::testing::TestWithParam<PauseCase> {};

TEST_P(ParakeetPieces, MeetInThePause) {
    const auto& c = GetParam();
    const PieceLimits limits;
    const auto samples = tone_with_pause(c.length, c.quiet_from, c.quiet_length);
    const auto ends = piece_ends(samples, limits);
    ASSERT_EQ(ends.size(), c.ends.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        EXPECT_LE(ends[i] - begin, limits.longest) << "piece " << i;
        if (c.ends[i] == kInThePause) {
            EXPECT_GE(ends[i], c.quiet_from + limits.quiet / 2) << "piece " << i;
            EXPECT_LE(ends[i], c.quiet_from + c.quiet_length - limits.quiet / 2) << "piece " << i;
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
        // A minute: one piece, the pause notwithstanding.
        PauseCase{"fits_whole", 58 * kRate, 30 * kRate, kRate, {58 * kRate}},
        // The pause 45 s in: the first piece ends there, the rest is the second.
        PauseCase{"pause_in_reach", 100 * kRate, 45 * kRate, kRate, {kInThePause, 100 * kRate}},
        // A pause too early to reach from the piece's end is passed over for the quietest
        // moment of the search, as speech without pauses is.
        PauseCase{"pause_out_of_reach", 70 * kRate, 10 * kRate, kRate, {kInTheSearch, 70 * kRate}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet_tdt
