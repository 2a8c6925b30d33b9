/*
 * Pins down how spoken text is sorted into a refinement route, from the final choice down to the
 * cues behind it. The first test checks the chosen route for whole sentences, the second the cue
 * flags and the score computed from them, and the third the detection of lists spoken within one
 * sentence.
 */
#include <gtest/gtest.h>

#include <string>

#include "actions/route.h"

namespace wim_dax::actions {
namespace {

TEST(RouteAnalysis, ChoosesTheRoute) {
    struct Case {
        std::string text;
        PostProcessRoute route;
    };
    // Blank or punctuation-only text must be skipped rather than fail. A trailing "and" or comma
    // is enough for Pass1 without any filler word, and so is a plain sentence of 16 words, while
    // "scratch that" lifts a similar sentence to Pass2.
    const Case cases[] = {
        {"Please turn this into a formal email", PostProcessRoute::Command},
        {"summarize this", PostProcessRoute::Command},
        {"Thanks, see you soon.", PostProcessRoute::Skip},
        {"Um, like, see you soon.", PostProcessRoute::Pass1},
        {"Call me back when you can and", PostProcessRoute::Pass1},
        {"Call me back when you can,", PostProcessRoute::Pass1},
        {"First buy milk, then call Anna and book the flight for Monday", PostProcessRoute::Pass2},
        {"   ", PostProcessRoute::Skip},
        {"yes please do", PostProcessRoute::Skip},
        {"It was, you know, a long day at the office for me.", PostProcessRoute::Pass1},
        {"We met at the office and talked about the roadmap for the next quarter in detail",
         PostProcessRoute::Pass1},
        {"We met at the office new paragraph and talked about the roadmap for the quarter at "
         "src/app.tsx",
         PostProcessRoute::Pass1},
        {"We met at the office scratch that at home and talked about the roadmap for the quarter",
         PostProcessRoute::Pass2},
        {"... !!! ??? ...", PostProcessRoute::Skip},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(route_name(choose_post_process_route(c.text)), route_name(c.route)) << c.text;
    }
}

TEST(RouteAnalysis, AnalysesCues) {
    const RouteAnalysis list =
        analyze_route_cues("  First buy milk, then call Anna and book the flight for Monday ");
    // Comparing the whole struct also proves that the other cues stay at their defaults. The outer
    // spaces add nothing to the 12 words.
    EXPECT_EQ(list, (RouteAnalysis{.word_count = 12, .has_list_cue = true}));
    EXPECT_GE(route_score(list), 3);

    const RouteAnalysis technical = analyze_route_cues(
        "mail anna@example.com a new line about the whole plan for src/app.tsx today");
    EXPECT_TRUE(technical.has_technical_tokens);
    EXPECT_TRUE(technical.has_paragraph_cue);
    // The sum is 1, well under the 3 that the list sentence must reach, although both sentences
    // have 12 words.
    EXPECT_EQ(route_score(technical), 2 + 1 - 2);

    // "firstly" and "thence" begin with "first" and "then", so cues must match whole words.
    EXPECT_FALSE(analyze_route_cues("firstly we go thence onward").has_list_cue);
    EXPECT_TRUE(analyze_route_cues("my shopping list").has_list_cue);
    EXPECT_TRUE(analyze_route_cues("the {braces} here").has_technical_tokens);
    EXPECT_TRUE(analyze_route_cues("we go to").looks_incomplete);
    EXPECT_FALSE(analyze_route_cues("we go to?").looks_incomplete);
    EXPECT_FALSE(analyze_route_cues("").looks_incomplete);
    EXPECT_TRUE(analyze_route_cues("wait no, the other one").has_correction_cue);
}

TEST(RouteAnalysis, InlineLists) {
    struct Case {
        std::string text;
        bool list;
    };
    // Three items are the minimum, and an item as long as "a very large loaf of bread" spoils the
    // list. The lead-in may end with a colon, a full stop or a line break.
    const Case cases[] = {
        {"I need to buy these things: milk, eggs, bread", true},
        {"My list: milk, eggs, bread", false},
        {"Things I must pack today: my passport and tickets, charger, socks", false},
        {"Things I must pack today. socks, shirts, shoes!", true},
        {"Tasks for this week\nwrite report, call bank, book trip", true},
        {"I need to buy these things: milk, eggs", false},
        {"I need to buy these things: milk, eggs, a very large loaf of bread", false},
        {"We should talk about it: one, two, three", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looks_like_inline_list(c.text), c.list) << c.text;
    }
    EXPECT_TRUE(contains_any_lowercase("Hello WORLD", {"xyz", "world"}));
    EXPECT_FALSE(contains_any_lowercase("Hello", {}));
}

}  // namespace
}  // namespace wim_dax::actions
