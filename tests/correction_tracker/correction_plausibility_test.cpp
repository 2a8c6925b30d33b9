/*
 * Checks how an edit of inserted text becomes learned pairs, from the word diff through the
 * handling of surrounding marks to the plausibility score. extract_corrections is tested as the
 * whole path, while diff_words, profile_text, learned_pair and plausibility_score are also called
 * directly to pin down their own rules. A missing score means that a pair is a rewrite or a typing
 * accident and not a repair. The tables hold accepted and refused edits side by side, so a changed
 * rule shows up as a named pair.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "correction_tracker/edit_diff.h"
#include "correction_tracker/plausibility.h"
#include "correction_tracker/unix_time.h"

namespace wim_dax::correction_tracker {
namespace {

struct PairCase {
    const char* original;
    const char* corrected;
    std::optional<double> at_least;  // none: not plausible
    bool exact = false;              // the score is exactly `at_least`
};

// The borders lie close together: "house" to "horse" scores at least 0.90, while "walk" to "work"
// has no score at all. A digit may replace its own number word, as in "chapter four" to "chapter
// 4", but not the sound-alike "for", and "four" to "4" alone is refused too.
TEST(CorrectionPlausibility, JudgesRepairsOfRecognitionErrorsAgainstRewrites) {
    const PairCase cases[] = {
        {"red", "read", 0.90},
        {"hello", "Hello", 0.92, true},
        {"data base", "database", 0.92, true},
        {"hello", "hello.", std::nullopt},
        {"four", "4", std::nullopt},
        {"chapter for", "chapter 4", std::nullopt},
        {"chapter four", "chapter 4", 0.80},
        {"meeting", "meeting notes", std::nullopt},
        {"file underscore name", "file_name", 0.95, true},
        {"today", "tuesday", std::nullopt},
        {"house", "horse", 0.90},
        {"walk", "work", std::nullopt},
        {"recieve", "receive", 0.90},
        {"!!!", "hello", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto score = plausibility_score(c.original, c.corrected);
        SCOPED_TRACE(std::string(c.original) + " -> " + c.corrected);
        if (!c.at_least) {
            // The streamed message is evaluated only when the expectation fails, which is when a
            // score exists to be dereferenced.
            EXPECT_FALSE(score.has_value()) << *score;
            continue;
        }
        // Ends the test on a missing score, since the comparisons below dereference it.
        ASSERT_TRUE(score.has_value());
        if (c.exact) {
            EXPECT_DOUBLE_EQ(*score, *c.at_least);
        } else {
            EXPECT_GE(*score, *c.at_least);
            EXPECT_LE(*score, 1.0);
        }
    }
}

// The profile holds several views of one text. In words and spaced the address collapses to
// "annexamplecom"; symbolic keeps its "@" and "." but loses the spaces and the comma. Lower-casing
// reaches beyond ASCII, as "ÉTÉ" shows.
TEST(CorrectionPlausibility, ProfilesKeepLettersAndDigitsOfEachWordLowerCased) {
    const auto profile = profile_text("Send it to Ann@Example.com, ÉTÉ 2 times");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->words,
              (std::vector<std::string>{"send", "it", "to", "annexamplecom", "été", "2", "times"}));
    EXPECT_EQ(profile->spaced, "send it to annexamplecom été 2 times");
    EXPECT_EQ(profile->symbolic, "sendittoann@example.comété2times");
    EXPECT_TRUE(profile->has_digit);
    // A text with digits but no letters has no profile.
    EXPECT_FALSE(profile_text("42 / 7").has_value());
}

TEST(CorrectionPlausibility, ExtractsTheReplacedWordWithSourceAndTime) {
    // Taken before the call, so first_seen can be checked against a lower bound without fixing the
    // clock.
    const std::int64_t before = unix_now_secs();
    const auto found = extract_corrections("I red the book", "I read the book", "org.gnome.gedit");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].original, "red");
    EXPECT_EQ(found[0].corrected, "read");
    EXPECT_EQ(found[0].source_app, "org.gnome.gedit");
    EXPECT_GE(found[0].confidence, 0.90);
    EXPECT_GE(found[0].first_seen, before);
    // A fresh pair has been seen once, so both times must be equal.
    EXPECT_EQ(found[0].first_seen, found[0].last_seen);
}

// A learned pair needs words on both sides: "now" is added without replacing anything, and a blank
// final text offers no replacement. Padding alone is no change, and a run of six replaced words
// between "one" and "end" yields nothing either.
TEST(CorrectionPlausibility, ExtractsNothingFromInsertionsLongRunsOrNoChange) {
    const struct {
        const char* inserted;
        const char* final_text;
    } cases[] = {
        {"send it", "send it now"},
        {"one two three four five six end", "uno dos tres cuatro cinco seis end"},
        {"  same text ", "same text"},
        {"some text", "   "},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(extract_corrections(c.inserted, c.final_text, std::nullopt).empty())
            << c.inserted << " -> " << c.final_text;
    }
}

// What the user did to a pasted text, and the learned pairs it teaches.
TEST(CorrectionPlausibility, LearnsOnlyFixesOfWhatWasHeard) {
    constexpr const char* kPasted = "ask what you can do for your country.";
    // Marks decide several of these cases. "munday." to "monday." teaches the bare words because
    // both sides end in a period, whereas "munday." to "Monday" teaches nothing because the period
    // went away with the fix. Text typed directly onto the last word is refused even when more
    // text follows the paste.
    const struct {
        const char* name;
        const char* inserted;
        const char* final_text;
        std::vector<LearnedPair> learned;
    } cases[] = {
        {"ALetterTypedOnAfterTheEnd", kPasted, "ask what you can do for your country.z", {}},
        {"TheLetterAgainAfterAGarbledPaste", "for your country.z.", "for your country.z.z", {}},
        {"AWordTypedOnAfterTheEnd", kPasted, "ask what you can do for your country.And", {}},
        {"TypedOnInAFieldThatHoldsMoreAfterThePaste",
         "your country.",
         "Earlier. your country.z Later.",
         {}},
        {"APeriodMovedIntoTheWord", "for your country. Ask", "for your countr.y Ask", {}},
        {"APeriodAddedToAWord", "on monday at noon", "on monday. at noon", {}},
        {"APeriodDroppedWithTheFix", "see you on munday.", "see you on Monday", {}},
        {"AOneWordFix", kPasted, "ask what you can do for your county.", {{"country", "county"}}},
        {"AOneWordFixInsideTheText",
         "I red the book today",
         "I read the book today",
         {{"red", "read"}}},
        {"AFixThatKeepsTheWordsPeriod",
         "see you on munday.",
         "see you on monday.",
         {{"munday", "monday"}}},
        {"AFixOfTheLastWordThatIsNoTypingOn",
         "go forward ten meters",
         "go forward ten metres",
         {{"meters", "metres"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LearnedPair> learned;
        for (const auto& found : extract_corrections(c.inserted, c.final_text, std::nullopt)) {
            // Confidence, source and times are left out, so the comparison below covers just the
            // pairs, including their number and order.
            learned.push_back({found.original, found.corrected});
        }
        EXPECT_EQ(learned, c.learned);
    }
}

// Rows learned before pairs were stored without their shared marks are applied without them,
// and a pair whose marks moved is no correction.
TEST(CorrectionPlausibility, ALearnedPairLeavesTheMarksAroundItToTheText) {
    // Outer spaces go first, then the marks that both sides share at the edges.
    EXPECT_EQ(learned_pair(" teh. ", "the."), (LearnedPair{"teh", "the"}));
    EXPECT_EQ(learned_pair("(teh)", "(the)"), (LearnedPair{"teh", "the"}));
    // The apostrophe lies inside the word and is the correction itself, so it stays.
    EXPECT_EQ(learned_pair("dont", "don't"), (LearnedPair{"dont", "don't"}));
    // One side ends in a period and the other in a letter, so nothing is shared at the end and the
    // pair comes back unchanged; the score then refuses it below.
    EXPECT_EQ(learned_pair("country.", "country.z"), (LearnedPair{"country.", "country.z"}));
    // Stripping would leave no word here, so the pair is kept whole.
    EXPECT_EQ(learned_pair("...", "..."), (LearnedPair{"...", "..."}));
    // The optional is tested for presence, so these lines say whether a score exists, not how high
    // it is.
    EXPECT_FALSE(plausibility_score("country.", "country.z"));
    EXPECT_FALSE(plausibility_score("country.z.", "country.z.z"));
    EXPECT_FALSE(plausibility_score("teh", "the,"));
    EXPECT_TRUE(plausibility_score("teh.", "the."));
    EXPECT_TRUE(plausibility_score("(teh)", "(the)"));
    // The leading period differs between the sides, yet the pair counts because "dot" is the
    // spoken form of that mark.
    EXPECT_EQ(plausibility_score("dot com", ".com"), 0.95);
}

TEST(CorrectionPlausibility, FindsEachReplacementOfALongerEdit) {
    // The unchanged words between the two fixes keep them apart as two pairs, returned in text
    // order.
    const auto found = extract_corrections("the hause is near the see shore today",
                                           "the house is near the sea shore today", std::nullopt);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].original, "hause");
    EXPECT_EQ(found[0].corrected, "house");
    EXPECT_EQ(found[1].original, "see");
    EXPECT_EQ(found[1].corrected, "sea");
}

TEST(CorrectionPlausibility, TheWordDiffListsDeletionsBeforeInsertionsAndKeepsTheSpaces) {
    using Kind = DiffChange::Kind;
    // Spaces are tokens of their own. Four tokens are common to both texts, "a", two spaces and
    // "c", so one of five is deleted and three of seven are inserted.
    const auto changes = diff_words("a b c", "a x y c", kDiffDeadline);
    std::string rebuilt_before;
    std::string rebuilt_after;
    bool inserted_seen = false;
    for (const auto& change : changes) {
        if (change.kind != Kind::Inserted) {
            rebuilt_before += change.token;
        }
        if (change.kind != Kind::Deleted) {
            rebuilt_after += change.token;
        }
        // An equal token closes a changed region, after which a deletion may come again; within a
        // region, a deletion following an insertion fails the test.
        if (change.kind == Kind::Equal) {
            inserted_seen = false;
        }
        EXPECT_FALSE(inserted_seen && change.kind == Kind::Deleted);
        inserted_seen = inserted_seen || change.kind == Kind::Inserted;
    }
    // Equal and deleted tokens must spell the old text, equal and inserted ones the new text, down
    // to the spaces.
    EXPECT_EQ(rebuilt_before, "a b c");
    EXPECT_EQ(rebuilt_after, "a x y c");
    EXPECT_EQ(std::ranges::count(changes, Kind::Deleted, &DiffChange::kind), 1);
    EXPECT_EQ(std::ranges::count(changes, Kind::Inserted, &DiffChange::kind), 3);
}

TEST(CorrectionPlausibility, APassedDeadlineReportsTheMiddleAsOneChangedRegion) {
    using Kind = DiffChange::Kind;
    // A negative limit has expired before the work starts. The common ends, "keep" and a space on
    // either side, are still found; the three tokens between them are reported as deleted and then
    // inserted, although a finished diff could keep at least the space they share.
    const auto changes = diff_words("keep a b keep", "keep b a keep", std::chrono::seconds(-1));
    std::vector<Kind> kinds;
    for (const auto& change : changes) {
        kinds.push_back(change.kind);
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Equal, Kind::Equal, Kind::Deleted, Kind::Deleted,
                                        Kind::Deleted, Kind::Inserted, Kind::Inserted,
                                        Kind::Inserted, Kind::Equal, Kind::Equal}));
}

}  // namespace
}  // namespace wim_dax::correction_tracker
