// Cutting text into speech chunks.
#include <gtest/gtest.h>

#include "platform/text/utf8.h"
#include "tts/speech_chunks.h"

namespace wim_dax::tts {
namespace {

// Builds texts of known length and checks where they are cut, with 1200 characters as the limit.
// The splitting is tested at three levels: whole texts through split_speech_chunks, single pieces
// through append_chunk_piece, and bare word cutting through split_piece_by_words. Appending works
// on two variables held by the caller, the finished chunks and the pending one, and the caller
// must add the pending chunk at the end. Two joined pieces cost two extra characters for the empty
// line between them.
std::string words(std::size_t count, std::string_view word = "word") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The space goes before each word but the first, so none trails. A count of n four-letter
        // words gives 5n - 1 characters: 240 words make 1199.
        text += (i ? " " : "") + std::string(word);
    }
    return text;
}

// The length in characters and in bytes differs when the piece is not ASCII, which the tests on
// accented letters depend on.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(SpeechChunks, LongParagraphWithoutTerminatorIsCutAtWords) {
    const auto text = words(600);  // 2999 characters
    const auto chunks = split_speech_chunks(text);
    // 240 words take 1199 characters and one more would make 1204, so the chunks hold 240, 240 and
    // 120 words.
    ASSERT_EQ(chunks.size(), 3u);
    std::string joined;
    for (const auto& chunk : chunks) {
        EXPECT_LE(text::char_count(chunk), kSpeechChunkChars);
        // The first and last letters of "word" show that no cut falls inside a word and no space
        // is left at an edge.
        EXPECT_EQ(chunk.front(), 'w');
        EXPECT_EQ(chunk.back(), 'd');
        joined += (joined.empty() ? "" : " ") + chunk;
    }
    // Putting one space back at each cut restores the text, so no word is lost or repeated.
    EXPECT_EQ(joined, text);
}

TEST(SpeechChunks, ParagraphsJoinWhileTheyFit) {
    // The second case would need 700 + 2 + 700 = 1402 characters. The third exceeds the limit but
    // has no white space to cut at, so it is kept whole rather than broken.
    const struct {
        std::string_view name;
        std::string text;
        std::vector<std::string> chunks;
    } cases[] = {
        {"two short paragraphs keep their empty line",
         "First paragraph.\n\n  Second paragraph.  ",
         {"First paragraph.\n\nSecond paragraph."}},
        {"two of 700 do not fit together",
         repeated("a", 700) + "\n\n" + repeated("b", 700),
         {repeated("a", 700), repeated("b", 700)}},
        {"a 1500-character word stays whole", repeated("x", 1500), {repeated("x", 1500)}},
        {"blank paragraphs are skipped", "\n\n \n\nOnly one.\n\n\n\n", {"Only one."}},
        {"white space only gives nothing", " \n\n\t ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_speech_chunks(c.text), c.chunks) << c.name;
    }
}

TEST(SpeechChunks, LongParagraphIsCutAtSentencesBeforeWords) {
    // The length is chosen to meet the limit exactly: 599 + 2 + 599 = 1200, so two sentences share
    // a chunk and the third starts another.
    const std::string sentence = repeated("s", 598) + ".";  // 599 characters
    const auto text = sentence + " " + sentence + " " + sentence;
    const auto chunks = split_speech_chunks(text);
    ASSERT_EQ(chunks.size(), 2u);
    // Sentences cut from one paragraph are rejoined with an empty line, not with the space that
    // stood between them.
    EXPECT_EQ(chunks[0], sentence + "\n\n" + sentence);
    EXPECT_EQ(chunks[1], sentence);
}

TEST(SpeechChunks, CharactersAreScalarValuesNotBytes) {
    // 700 "é" are 1400 bytes but 700 characters: two of them do not fit, one paragraph does.
    const auto accents = repeated("é", 700);
    EXPECT_EQ(split_speech_chunks(accents).size(), 1u);
    EXPECT_EQ(split_speech_chunks(accents + "\n\n" + accents).size(), 2u);
    // Together these are 1002 characters but 2002 bytes, so a count in bytes would split them.
    const auto short_accents = repeated("é", 500);
    EXPECT_EQ(split_speech_chunks(short_accents + "\n\n" + short_accents),
              std::vector<std::string>{short_accents + "\n\n" + short_accents});
    // 1201 "é" words of one character each are cut at 1200 characters, not at 1200 bytes.
    const auto pieces = split_piece_by_words(words(700, "é"));
    ASSERT_EQ(pieces.size(), 2u);
    // 600 letters and 599 spaces make 1199. Another word needs a space and a letter, reaching
    // 1201, so the other 100 words go to the second piece.
    EXPECT_EQ(text::char_count(pieces[0]), 1199u);
}

TEST(SpeechChunks, WordsSplitAtUnicodeWhiteSpace) {
    // A no-break space and an ideographic space separate words; the result joins with " ".
    EXPECT_EQ(split_piece_by_words("one\u00a0two\u3000three"),
              (std::vector<std::string>{"one two three"}));
    EXPECT_TRUE(split_piece_by_words(" \t ").empty());
}

TEST(SpeechChunks, AppendClosesTheChunkThatWouldOverflow) {
    std::vector<std::string> chunks;
    std::string current;
    // A blank piece must not open a chunk, or the next piece would be joined to nothing with an
    // empty line.
    append_chunk_piece(chunks, current, "  ");
    EXPECT_TRUE(current.empty());
    append_chunk_piece(chunks, current, repeated("a", 1000));
    append_chunk_piece(chunks, current, repeated("b", 199));  // 1000 + 2 + 199 > 1200
    EXPECT_EQ(chunks, std::vector<std::string>{repeated("a", 1000)});
    EXPECT_EQ(current, repeated("b", 199));
    append_chunk_piece(chunks, current, words(300));  // longer than a chunk: cut at once
    // The pending b's are closed first to keep the order. The 1499 characters of words then become
    // two parts, of 240 and 60 words, which makes four chunks with nothing pending.
    EXPECT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[1], repeated("b", 199));
    EXPECT_TRUE(current.empty());
}

TEST(SpeechChunking, PiecesPackIntoChunksAtTheLimit) {
    const auto a1000 = repeated("a", 1000);
    // Cutting at words turns each run of white space into one space. "x y " and 239 words then
    // take 4 + 1194 = 1198 characters, and the last word would bring that to 1203, so it stands
    // alone.
    const auto cut_me = "x\n\n  y " + words(240);  // 1206 characters, cut at white space
    // The limit is inclusive: 1000 + 2 + 198 is exactly 1200 and joins, while one letter more
    // starts a new chunk.
    const struct {
        std::string name;
        std::vector<std::string> pieces;
        std::vector<std::string> chunks;  // the pending chunk last, when not empty
    } cases[] = {
        {"1000 + 2 + 198 join", {a1000, repeated("b", 198)}, {a1000 + "\n\n" + repeated("b", 198)}},
        {"199 starts a new chunk", {a1000, repeated("b", 199)}, {a1000, repeated("b", 199)}},
        {"1200 stays whole", {repeated("c", 1200)}, {repeated("c", 1200)}},
        {"1201 is cut at white space",
         {repeated("c", 600) + " " + repeated("d", 600)},
         {repeated("c", 600), repeated("d", 600)}},
        {"a cut piece's parts go straight to the list and the next piece starts anew",
         {cut_me, "tail"},
         {"x y " + words(239), "word", "tail"}},
        {"inner white space stays in pieces that are not cut",
         {"one  two\tthree"},
         {"one  two\tthree"}},
        {"a 1500-character word is its own chunk",
         {"before", repeated("w", 1500) + " after"},
         {"before", repeated("w", 1500), "after"}},
        {"1200 two-byte letters fit one chunk",
         {repeated("\u00e9", 1200)},
         {repeated("\u00e9", 1200)}},
        {"blank pieces change nothing",
         {" \n\t ", a1000, "\u3000", repeated("b", 198)},
         {a1000 + "\n\n" + repeated("b", 198)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> chunks;
        std::string current;
        for (const auto& piece : c.pieces) {
            append_chunk_piece(chunks, current, piece);
        }
        // After a cut piece nothing is pending, and adding the empty string would put a false
        // chunk at the end.
        if (!current.empty()) {
            chunks.push_back(current);
        }
        EXPECT_EQ(chunks, c.chunks);
    }
}

}  // namespace
}  // namespace wim_dax::tts
