// Where a piece's decoding heard nothing of the speech in it: loud sound between two tokens far
// apart, found from one pause to the next, and never a silence, however long, nor a piece in
// which nothing at all was heard.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "stt/engines/parakeet_tdt/unheard.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr std::size_t kRate = 16000;

struct Talk {
    double from;  // seconds
    double to;
};

// Words (0.3 s of tone, 0.1 s apart) over each stretch of talk, a faint hiss elsewhere.
std::vector<float> talking(double seconds, const std::vector<Talk>& talks) {
    std::mt19937 random(3);
    std::normal_distribution<float> hiss(0.0f, 0.001f);
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        bool word = false;
        for (const auto& talk : talks) {
            word = word || (t >= talk.from && t < talk.to && std::fmod(t - talk.from, 0.4) < 0.3);
        }
        samples[i] =
            hiss(random) +
            (word ? 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 220 * t)) : 0.0f);
    }
    return samples;
}

// A token at each word's start over [from, to).
std::vector<float> tokens_over(std::vector<float> tokens, double from, double to) {
    for (double t = from; t < to - 1e-9; t += 0.4) {
        tokens.push_back(static_cast<float>(t));
    }
    return tokens;
}

struct UnheardCase {
    const char* name;
    double seconds;
    std::vector<Talk> talks;
    std::vector<float> tokens;
    std::vector<Talk> unheard;  // each edge's reach: the stretch begins and ends within it
};

class ParakeetUnheard : public ::testing::TestWithParam<UnheardCase> {};

TEST_P(ParakeetUnheard, AreTheStretchesOfSpeechWithoutTokens) {
    const auto& c = GetParam();
    const auto samples = talking(c.seconds, c.talks);
    const auto found = unheard_stretches(samples, c.tokens);
    ASSERT_EQ(found.size(), c.unheard.size() / 2);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const double begin = static_cast<double>(found[i].begin) / kRate;
        const double end = static_cast<double>(found[i].end) / kRate;
        EXPECT_GE(begin, c.unheard[2 * i].from) << "stretch " << i;
        EXPECT_LE(begin, c.unheard[2 * i].to) << "stretch " << i;
        EXPECT_GE(end, c.unheard[2 * i + 1].from) << "stretch " << i;
        EXPECT_LE(end, c.unheard[2 * i + 1].to) << "stretch " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParakeetUnheard,
    ::testing::Values(
        UnheardCase{"every_word_heard", 10, {{0, 10}}, tokens_over({}, 0, 10), {}},
        // The sentence after a pause, between two heard ones: from pause to pause.
        UnheardCase{"sentence_after_a_pause",
                    14,
                    {{0, 3}, {4.5, 9}, {10.5, 14}},
                    tokens_over(tokens_over({}, 0, 3), 10.5, 14),
                    {{2.9, 4.5}, {9.0, 10.5}}},
        // The last sentence of the piece: from the pause to the piece's end.
        UnheardCase{"last_sentence",
                    9.5,
                    {{0, 3}, {4.5, 9}},
                    tokens_over({}, 0, 3),
                    {{2.9, 4.5}, {9.5, 9.5}}},
        // Seven seconds of hiss between two sentences are no speech unheard.
        UnheardCase{
            "long_silence", 14, {{0, 3}, {10, 14}}, tokens_over(tokens_over({}, 0, 3), 10, 14), {}},
        // Nothing heard at all: hearing the same piece again would hear the same.
        UnheardCase{"nothing_heard", 10, {{0, 10}}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::stt::engines::parakeet_tdt
