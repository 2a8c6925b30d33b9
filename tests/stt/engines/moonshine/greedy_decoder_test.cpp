/*
 * Feeds token lists to the greedy decoding rule and counts how many pass before it stops, at the
 * end token or at the ninth equal token in a row.
 */
#include "stt/engines/moonshine/greedy_decoder.h"

#include <gtest/gtest.h>

namespace wim_dax::stt::engines::moonshine {
namespace {

// How many tokens of `tokens` the rule lets through before it stops.
std::size_t accepted(GreedyDecoder rule, const std::vector<std::int64_t>& tokens) {
    // The token that stops the rule is not counted, so {5, 6, 2, 7} gives 2 and the 7 is never
    // fed.
    std::size_t count = 0;
    for (const auto token : tokens) {
        if (rule.step(token) == GreedyDecoder::Step::Stop) {
            break;
        }
        ++count;
    }
    return count;
}

TEST(MoonshineGreedy, StopsAtTheEndTokenOrTheNinthRepeat) {
    // Eight fives, a six and two fives all pass, 11 in total, because the six resets the run.
    const struct {
        const char* name;
        std::vector<std::int64_t> tokens;
        std::size_t accepted;
    } cases[] = {
        {"end token first", {2, 5}, 0},
        {"end token later", {5, 6, 2, 7}, 2},
        {"nine alike", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 8},
        {"runs restart after another token", {5, 5, 5, 5, 5, 5, 5, 5, 6, 5, 5}, 11},
        {"the start token is not a last token", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accepted(GreedyDecoder(2), c.tokens), c.accepted);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::moonshine
