/*
 * Checks the readers for two files of the streaming model, the JSON config and tokenizer.bin. The
 * config and table tests call the parsers on values in memory; the last test goes through the
 * engine's own function on a file, which adds the errors for a missing file and for a table with
 * no entries.
 */
#include "stt/engines/moonshine_streaming/streaming_config.h"
#include "stt/engines/moonshine_streaming/streaming_moonshine_engine.h"
#include "stt/engines/moonshine_streaming/token_table.h"

#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::moonshine_streaming {
namespace {

constexpr char kValid[] = R"({"depth": 6, "decoder_dim": 288, "vocab_size": 32768})";

TEST(StreamingMoonshineFiles, ConfigKeysCountOnlyAsIntegers) {
    // max_seq_len becomes 448 when it is absent or zero, and a string in its place is no error
    // either. Only the last case shows a value from the file being used.
    const struct {
        const char* name;
        const char* json;
        std::uint64_t max_seq_len;
    } cases[] = {
        {"absent", kValid, 448},
        {"zero", R"({"depth": 6, "decoder_dim": 288, "vocab_size": 9, "max_seq_len": 0})", 448},
        {"text", R"({"depth": 6, "decoder_dim": 288, "vocab_size": 9, "max_seq_len": "448"})", 448},
        {"integer", R"({"depth": 6, "decoder_dim": 288, "vocab_size": 9, "max_seq_len": 200})",
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = parse_streaming_config(nlohmann::json::parse(c.json));
        ASSERT_TRUE(config) << config.error().message();
        EXPECT_EQ(config->max_seq_len, c.max_seq_len);
    }
    // c1 and c2 have different values, so a swap of the two would be noticed.
    const auto full = parse_streaming_config(nlohmann::json::parse(R"({
        "encoder_dim": 288, "decoder_dim": 288, "depth": 6, "nheads": 8, "head_dim": 36,
        "vocab_size": 32768, "bos_id": 1, "eos_id": 2, "frame_len": 80, "total_lookahead": 16,
        "d_model_frontend": 288, "c1": 576, "c2": 288, "max_seq_len": 448})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->encoder_dim, 288u);
    EXPECT_EQ(full->nheads, 8u);
    EXPECT_EQ(full->head_dim, 36u);
    EXPECT_EQ(full->eos_id, 2u);
    EXPECT_EQ(full->c1, 576u);
    EXPECT_EQ(full->c2, 288u);
    EXPECT_EQ(full->total_lookahead, 16u);
}

TEST(StreamingMoonshineFiles, BadConfigsAreRefused) {
    const std::string zero =
        "config error: Invalid streaming config: depth, decoder_dim, and "
        "vocab_size must be > 0";
    // A required key that is not an integer counts as zero. That is why 6.0, and
    // 9223372036854775808, one above the largest signed 64-bit value, give the message about zero.
    // The negative and the huge size are integers, so their message names the key and the value.
    const struct {
        const char* name;
        const char* json;
        std::string message;
    } cases[] = {
        {"empty object", "{}", zero},
        {"array", "[6, 288, 32768]", zero},
        {"fractional depth", R"({"depth": 6.0, "decoder_dim": 288, "vocab_size": 9})", zero},
        {"depth above the signed range",
         R"({"depth": 9223372036854775808, "decoder_dim": 288, "vocab_size": 9})", zero},
        {"negative size", R"({"depth": 6, "decoder_dim": 288, "vocab_size": 9, "c1": -4})",
         "config error: Invalid streaming config: c1 is -4, but it must not be negative"},
        {"negative token id", R"({"depth": 6, "decoder_dim": 288, "vocab_size": 9, "eos_id": -1})",
         "config error: Invalid streaming config: eos_id is -1, but it must not be negative"},
        {"huge size",
         R"({"depth": 6, "decoder_dim": 288, "vocab_size": 9, "d_model_frontend": 4000000000})",
         "config error: Invalid streaming config: d_model_frontend is 4000000000, but it must be "
         "at most 1048576"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = parse_streaming_config(nlohmann::json::parse(c.json));
        ASSERT_FALSE(config);
        EXPECT_EQ(config.error().message(), c.message);
    }
}

TEST(StreamingMoonshineFiles, TokenTableEntriesAreLengthPrefixed) {
    const std::string long_entry(257, 'x');
    // A length below 128 takes one byte. A first byte with the high bit set needs a second one:
    // 0x81 0x02 is 1 + 2 x 128 = 257. An entry cut short, or a length without its second byte, is
    // dropped without an error, and the entries before it stay.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> table;
    } cases[] = {
        {"empty entry and abc",
         std::string("\x00\x03"
                     "abc",
                     5),
         {"", "abc"}},
        {"two-byte length", "\x81\x02" + long_entry, {long_entry}},
        {"last entry cut short",
         std::string("\x02"
                     "ab\x05"
                     "cd",
                     6),
         {"ab"}},
        {"two-byte length without its second byte",
         std::string("\x01"
                     "a\x81",
                     3),
         {"a"}},
        {"bytes that are no UTF-8", std::string("\x02\xFF\xFE", 3), {"\xFF\xFE"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_token_table(c.bytes), c.table);
    }
}

TEST(StreamingMoonshineFiles, TokenizerBinErrors) {
    test::TempHome home;
    const auto dir = home.root();
    EXPECT_EQ(StreamingMoonshineEngine::read_tokenizer_bin(dir).error().message(),
              "model not found: " + (dir / "tokenizer.bin").string());
    // An empty file, and one whose only entry announces 5 bytes but has 2, both leave an empty
    // table. parse_token_table accepts that, but here it is an error.
    for (const std::string& content : {std::string(), std::string("\005ab")}) {
        test::write_file(dir / "tokenizer.bin", content);
        EXPECT_EQ(StreamingMoonshineEngine::read_tokenizer_bin(dir).error().message(),
                  "config error: No tokens found in tokenizer.bin");
    }
    // The literal is split because a, b and c are hex digits and would extend the \x03 escape, and
    // the length is given because the data starts with a NUL. The empty entry keeps its place, so
    // abc stays at index 1.
    test::write_file(dir / "tokenizer.bin", std::string("\x00\x03"
                                                        "abc",
                                                        5));
    EXPECT_EQ(StreamingMoonshineEngine::read_tokenizer_bin(dir).value(),
              (std::vector<std::string>{"", "abc"}));
}

}  // namespace
}  // namespace wim_dax::stt::engines::moonshine_streaming
