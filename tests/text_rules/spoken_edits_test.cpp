/*
 * Runs transcripts holding the spoken cue "scratch that" through apply_spoken_edits and checks
 * which of three outcomes comes back: unchanged, edited or refused. Where an edit begins depends
 * on punctuation and on the timed segments, so the same words can be edited or refused. A refusal
 * must return the input whole, even when earlier cues could be applied. The last tests check the
 * history metadata and the helpers that find cues and boundaries.
 */
#include "text_rules/spoken_edits.h"

#include <gtest/gtest.h>

namespace wim_dax::text_rules {
namespace {

// Names the variant alternative a row expects; the test loop turns it into the matching
// std::get_if.
enum class Kind { Unchanged, Edited, Refused };

// An empty segment list means that punctuation alone can supply an edit boundary. For unchanged
// rows the loop compares the outcome with the input text and does not read the last three fields.
struct EditCase {
    const char* name;
    std::string text;
    std::vector<std::string> segments;
    Kind kind;
    std::string result;   // the edited text, or the refusal reason
    std::string removed;  // for edits
    std::size_t cues;
};

// Each segment lasts 900 units and the next starts 1000 after it, so two texts give 0 to 900 and
// 1000 to 1900.
std::vector<TimedSegment> timed(const std::vector<std::string>& texts) {
    std::vector<TimedSegment> segments;
    std::uint64_t start = 0;
    for (const auto& text : texts) {
        segments.push_back({text, start, start + 900});
        start += 1000;
    }
    return segments;
}

// Wraps the reason in the full message, so the table needs to hold just the part that differs.
std::string refusal(std::string_view reason) {
    return "Spoken cancellation was detected, but " + std::string(reason) + "; nothing was pasted.";
}

// n cues, each replacing the previous word: "w0 w1, scratch that, w2, scratch that, w3 ...".
std::string chained_swaps(int cues) {
    // "start" has no cue of its own and must survive every swap, which shows that a swap after a
    // comma takes one word and not the whole phrase.
    std::string text = "start w0";
    for (int i = 1; i <= cues; ++i) {
        text += ", scratch that, w" + std::to_string(i);
    }
    return text;
}

// With a comma before the cue one word is swapped: "Monday" gives way to "Tuesday". Without it the
// whole unit after the last full stop goes, so "Call Anna" becomes "Email Anna", capitalised anew.
// "Send it to John scratch that Mary" is refused as one segment, but edited when a segment begins
// at the cue, and then the segment before it is removed.
TEST(SpokenEdits, TableOfEdgeCases) {
    // A cue that is negated, followed by its object, talked about or quoted is ordinary text and
    // leaves the transcript unchanged. At most eight edits are made: nine chained cues leave one
    // over, so the outcome is a refusal that reports eight cues.
    const std::vector<EditCase> cases = {
        {"word swap after a separator",
         "I'll meet you Monday, scratch that, Tuesday.",
         {},
         Kind::Edited,
         "I'll meet you Tuesday.",
         "Monday",
         1},
        {"unit after the last full stop replaced",
         "Send it to John. Call Anna scratch that email Anna",
         {},
         Kind::Edited,
         "Send it to John. Email Anna",
         "Call Anna",
         1},
        {"deletion back to the full stop",
         "Hello there. How are you scratch that",
         {},
         Kind::Edited,
         "Hello there.",
         "How are you",
         1},
        {"cue alone",
         "scratch that",
         {},
         Kind::Refused,
         "the command cancelled the entire utterance",
         "",
         1},
        {"deletion within one segment",
         "How are you scratch that",
         {"How are you scratch that"},
         Kind::Refused,
         "the command cancelled the entire utterance",
         "",
         1},
        {"replacement without a boundary",
         "Send it to John scratch that Mary",
         {"Send it to John scratch that Mary"},
         Kind::Refused,
         "the preceding edit boundary was ambiguous",
         "",
         1},
        {"replacement at a segment boundary",
         "Send it to John scratch that Mary",
         {"Send it to John", "scratch that Mary"},
         Kind::Edited,
         "Mary",
         "Send it to John",
         1},
        {"deletion at a segment boundary",
         "Hello there, how are you scratch that",
         {"Hello there,", "how are you", "scratch that"},
         Kind::Edited,
         "Hello there,",
         "how are you",
         1},
        {"two cues in a row",
         "scratch that scratch that Hello",
         {},
         Kind::Refused,
         "the replacement was empty or unclear",
         "",
         1},
        {"negated cue", "Don't scratch that", {}, Kind::Unchanged, "Don't scratch that", "", 0},
        {"cue followed by its object",
         "I need to scratch that itch",
         {},
         Kind::Unchanged,
         "I need to scratch that itch",
         "",
         0},
        {"cue talked about",
         "the phrase scratch that is a command",
         {},
         Kind::Unchanged,
         "the phrase scratch that is a command",
         "",
         0},
        {"cue in straight quotes",
         "He said \"scratch that\" twice",
         {},
         Kind::Unchanged,
         "He said \"scratch that\" twice",
         "",
         0},
        {"cue in curly quotes",
         "He said \u201cscratch that\u201d twice",
         {},
         Kind::Unchanged,
         "He said \u201cscratch that\u201d twice",
         "",
         0},
        {"cue in curly single quotes",
         "type \u2018scratch that\u2019 here",
         {},
         Kind::Unchanged,
         "type \u2018scratch that\u2019 here",
         "",
         0},
        {"please belongs to the cue",
         "Hello there. How are you scratch that please",
         {},
         Kind::Edited,
         "Hello there.",
         "How are you",
         1},
        {"cue in any letter case with line breaks",
         "Good morning. Bad idea SCRATCH\nTHAT",
         {},
         Kind::Edited,
         "Good morning.",
         "Bad idea",
         1},
        {"replacement at the start is capitalised",
         "scratch that hello world",
         {},
         Kind::Edited,
         "Hello world",
         "",
         1},
        {"deletion with nothing left after the mark",
         "Done. . scratch that",
         {},
         Kind::Refused,
         "no safe earlier edit boundary was available",
         "",
         1},
        {"eight edits",
         chained_swaps(8),
         {},
         Kind::Edited,
         "start w8",
         "w0; w1; w2; w3; w4; w5; w6; w7",
         8},
        {"cues left after eight edits",
         chained_swaps(9),
         {},
         Kind::Refused,
         "too many cancellation commands remained to edit safely",
         "",
         8},
        {"no cue", "Nothing to see here.", {}, Kind::Unchanged, "Nothing to see here.", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpokenEditOutcome outcome = apply_spoken_edits(c.text, timed(c.segments));
        switch (c.kind) {
            case Kind::Unchanged: {
                // std::get_if gives null for any other alternative, so the assertion has to stop
                // the test before the pointer is used.
                const auto* unchanged = std::get_if<SpokenEditUnchanged>(&outcome);
                ASSERT_NE(unchanged, nullptr);
                EXPECT_EQ(unchanged->text, c.text);
                // Without an edit or a refusal there is nothing to record in the history.
                EXPECT_EQ(spoken_retraction_metadata(outcome), std::nullopt);
                break;
            }
            case Kind::Edited: {
                const auto* edited = std::get_if<SpokenEditEdited>(&outcome);
                ASSERT_NE(edited, nullptr);
                EXPECT_EQ(edited->text, c.result);
                EXPECT_EQ(edited->removed_text, c.removed);
                EXPECT_EQ(edited->cue_count, c.cues);
                break;
            }
            case Kind::Refused: {
                const auto* refused = std::get_if<SpokenEditRefused>(&outcome);
                ASSERT_NE(refused, nullptr);
                EXPECT_EQ(refused->message, refusal(c.result));
                EXPECT_EQ(refused->cue_count, c.cues);
                // The input exactly, not a partly edited text.
                EXPECT_EQ(refused->text, c.text);
                break;
            }
        }
    }
}

TEST(SpokenEdits, RefusalAfterEditsReturnsTheInputByteForByte) {
    // The first cue has "good" as its replacement. The second is followed at once by a third, so
    // its replacement is empty and the whole run is refused. The count is 2 because the cue that
    // caused the refusal is included. The outer spaces and the line break must survive.
    const std::string input = "  Fine. Bad, scratch that, good \n scratch that scratch that x ";
    const SpokenEditOutcome outcome = apply_spoken_edits(input, {});
    const auto* refused = std::get_if<SpokenEditRefused>(&outcome);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->text, input);
    EXPECT_EQ(refused->cue_count, 2u);
    EXPECT_EQ(refused->message, refusal("the replacement was empty or unclear"));
}

TEST(SpokenEdits, HistoryMetadataOfEachOutcome) {
    // The last number is the length of the removed text in characters, not bytes: "Très bien" has
    // 9 characters but takes 10 bytes in UTF-8. A refusal removes nothing and records 0.
    EXPECT_EQ(spoken_retraction_metadata(apply_spoken_edits("Café ok. Très bien scratch that", {})),
              (SpokenRetractionHistoryMetadata{"edited", 1, 9}));
    EXPECT_EQ(spoken_retraction_metadata(apply_spoken_edits("scratch that", {})),
              (SpokenRetractionHistoryMetadata{"aborted", 1, 0}));
    EXPECT_EQ(spoken_retraction_metadata(apply_spoken_edits("plain", {})), std::nullopt);
}

TEST(SpokenEdits, HelpersSeeOnlyEffectiveCues) {
    EXPECT_TRUE(any_effective_cue("ok scratch that"));
    EXPECT_FALSE(any_effective_cue("never scratch that"));
    // The cue must end at a word boundary, so "thatch" does not complete it.
    EXPECT_FALSE(any_effective_cue("scratch thatch"));
    const std::string text = "do not scratch that";
    // "do not " takes 7 bytes, so the cue runs from 7 to the end of the text.
    EXPECT_TRUE(is_literal_cue_use(text, 7, text.size()));
    // The second argument is where the cue starts. Here it lies inside the sole segment, after
    // other words, so there is no boundary to offer.
    EXPECT_EQ(segment_edit_boundary("a b scratch that", 4, timed({"a b scratch that"})),
              std::nullopt);
    // Segments are found ignoring ASCII case, each after the previous one.
    EXPECT_EQ(segment_edit_boundary("One two. three scratch that", 15,
                                    timed({"one two.", "THREE", "Scratch that"})),
              9u);
    // The second segment starts at 8 and the cue at 10, with just a dash between them. The cue
    // still counts as opening its segment, and the boundary is the start of the previous one, 0.
    EXPECT_EQ(
        segment_edit_boundary("One two - scratch that", 10, timed({"one two", "- scratch that"})),
        0u);
    // A segment that cannot be found in the text leaves no boundary, even though the first one
    // matches.
    EXPECT_EQ(segment_edit_boundary("One two scratch that", 8, timed({"one two", "missing"})),
              std::nullopt);
}

}  // namespace
}  // namespace wim_dax::text_rules
