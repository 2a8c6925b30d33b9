/*
 * Checks the two readers of token files against small files written to a temporary home.
 * load_token_map gives a sparse map and accepts negative ids, while load_vocab gives a list
 * indexed by id together with the blank's id. Both skip malformed lines but fail on a file they
 * cannot read as UTF-8.
 */
#include "stt/engines/vocabulary.h"

#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines {
namespace {

// Everything before the last whitespace is the token, so "a b 7" keeps its inner space. The wide
// space U+3000 counts as whitespace too.
TEST(TokenFiles, TokensTxtTakesTheLastWordAsTheId) {
    test::TempHome home;
    const auto path = home.root() / "tokens.txt";
    test::write_file(path,
                     "<blank> 0\r\n"
                     "a b 7\n"
                     "   \xE2\x96\x81hello\t12  \n"
                     "nospace\n"
                     "word notanumber\n"
                     "\n"
                     "neg -3\n"
                     "\xE3\x80\x80wide\xE3\x80\x80"
                     "5\n"
                     "later 12");
    test::LogCapture logs;
    const auto tokens = load_token_map(path);
    ASSERT_TRUE(tokens) << tokens.error().message();
    // Six lines are valid but two share id 12, where the later one wins. The log therefore counts
    // 5.
    const TokenMap expected{{0, "<blank>"}, {7, "a b"}, {12, "later"}, {-3, "neg"}, {5, "wide"}};
    EXPECT_EQ(*tokens, expected);
    EXPECT_EQ(logs.count(log::Level::Info, "Loaded 5 tokens from " + path.string()), 1u);
}

// The list is as long as the largest id plus one, and ids not in the file become empty strings.
// Even with no valid line there is one empty entry. When "<blk>" occurs twice, both entries stay
// and the last gives the blank index.
TEST(TokenFiles, VocabTxtIsADenseListWithTheLastBlankLine) {
    test::TempHome home;
    const struct {
        const char* name;
        const char* content;
        std::vector<std::string> tokens;
        std::optional<std::uint32_t> blank;
    } cases[] = {
        {"only blank", "<blk> 3\n", {"", "", "", "<blk>"}, 3},
        {"no valid line", "nothing here\n-1\nx -1\n", {""}, std::nullopt},
        {"marks become spaces and extra fields are ignored",
         "\xE2\x96\x81he 1 0.5\nllo 0\r\n<blk> 2\n<blk> 4   \n",
         {"llo", " he", "<blk>", "", "<blk>"},
         4},
        {"later id wins, plus sign allowed", "a +1\nb 1\nc 1x\n", {"", "b"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = home.root() / "vocab.txt";
        test::write_file(path, c.content);
        const auto vocabulary = load_vocab(path);
        ASSERT_TRUE(vocabulary) << vocabulary.error().message();
        EXPECT_EQ(vocabulary->tokens, c.tokens);
        EXPECT_EQ(vocabulary->blank_index, c.blank);
    }
}

TEST(TokenFiles, UnreadableFilesAreIoErrorsAndAbsurdIdsAreRefused) {
    test::TempHome home;
    EXPECT_EQ(load_vocab(home.root() / "vocab.txt").error().message(), "No such file or directory");
    EXPECT_EQ(load_token_map(home.root() / "tokens.txt").error().kind(), EngineErrorKind::Io);

    // One invalid line fails the whole file, although the line before it is fine.
    test::write_file(home.root() / "bad.txt", "a 1\n\xFF\xFE 2\n");
    EXPECT_EQ(load_vocab(home.root() / "bad.txt").error().message(),
              "stream did not contain valid UTF-8");
    EXPECT_EQ(load_token_map(home.root() / "bad.txt").error().kind(), EngineErrorKind::Io);

    // A dense list needs an entry for every id up to the largest, so a single huge id would demand
    // enormous memory. It is refused as a configuration error, not skipped like an unparsable one.
    test::write_file(home.root() / "huge.txt", "a 0\nb 99999999999\n");
    const auto huge = load_vocab(home.root() / "huge.txt");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind(), EngineErrorKind::Config);
    EXPECT_EQ(huge.error().detail(),
              "Token id 99999999999 in " + (home.root() / "huge.txt").string() +
                  " is larger than 16777215, the largest id a vocabulary may hold.");
}

}  // namespace
}  // namespace wim_dax::stt::engines
