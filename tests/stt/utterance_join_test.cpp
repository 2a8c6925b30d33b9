/*
 * Pins how join_utterances puts two separately heard pieces of text together, through one table of
 * inputs and exact results that a single loop compares.
 */
#include "stt/utterance_join.h"

#include <gtest/gtest.h>

namespace wim_dax::stt {
namespace {

// "?" and "!" end a sentence like a full stop, but "..." does not. The raised letter may take
// several bytes, as in "über", and "iPhone" keeps its own casing. An empty side adds no space.
TEST(UtteranceJoin, ASentenceAfterAFullStopStartsWithACapitalOnlyAtTheJoin) {
    const struct {
        const char* before;
        const char* words;
        const char* joined;
    } cases[] = {
        {"Ask not what your country can do for you.", "ask what you can do for your country.",
         "Ask not what your country can do for you. Ask what you can do for your country."},
        {"on the third floor.", "next to the kitchen.", "on the third floor. Next to the kitchen."},
        {"Is it ready?", "yes, it is.", "Is it ready? Yes, it is."},
        {"Stop!", "über alles", "Stop! Über alles"},
        // Within a sentence, and the recogniser's own casing, nothing changes.
        {"for you,", "ask what", "for you, ask what"},
        {"and so...", "ask not", "and so... ask not"},
        {"for you.", "iPhone sales rose.", "for you. iPhone sales rose."},
        {"for you.", "Ask what", "for you. Ask what"},
        {"for you.", "3 more.", "for you. 3 more."},
        {"", "ask what", "ask what"},
        {"for you.", "", "for you."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_utterances(c.before, c.words), c.joined) << c.before << " + " << c.words;
    }
}

}  // namespace
}  // namespace wim_dax::stt
