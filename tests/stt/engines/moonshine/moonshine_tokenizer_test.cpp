/*
 * Checks how tokenizer.json becomes a map from token id to piece plus a list of special ids, and
 * how decode_tokens turns ids into text with them. The loading tests write small JSON files into a
 * temporary folder and read them back through load_tokenizer_json; the decoding test passes its
 * own tables and needs no file.
 */
#include "stt/engines/moonshine/moonshine_tokenizer.h"

#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"
#include "support/temp_home.h"

namespace wim_dax::stt::engines::moonshine {
namespace {

std::expected<Tokenizer, EngineError> load_from(const test::TempHome& home, std::string_view json) {
    test::write_file(home.root() / "tokenizer.json", json);
    return load_tokenizer_json(home.root());
}

TEST(MoonshineTokenizer, ReadsIntegerVocabularyMembersAndSpecialAddedTokens) {
    test::TempHome home;
    // Only non-negative integers count as ids, and they are cut to their low 32 bits: 4294967301
    // is 2^32 + 5 and becomes 5. Values such as 3.0, "4" and -1 are skipped without an error. b
    // and a share the id 7, and b is the one that stays.
    const auto tokenizer = load_from(home, R"({
        "version": "1.0",
        "model": {"type": "BPE", "vocab": {
            "<s>": 1, "</s>": 2, "b": 7, "a": 7, "big": 4294967301, "neg": -1,
            "frac": 3.0, "text": "4", "none": null, "flag": true, "list": [5], "obj": {}}},
        "added_tokens": [
            {"id": 1, "content": "<s>", "special": true},
            {"id": 2, "special": "true"},
            {"id": 9, "special": false},
            {"id": 2, "special": true},
            {"id": -4, "special": true},
            {"special": true},
            "not an object",
            {"id": 1, "special": true}]})");
    ASSERT_TRUE(tokenizer) << tokenizer.error().message();
    const std::unordered_map<std::uint32_t, std::string> expected{
        {1, "<s>"}, {2, "</s>"}, {7, "b"}, {5, "big"}};
    EXPECT_EQ(tokenizer->vocab, expected);
    // The order of the file and the repeated 1 are kept. Id 2 counts once, since special must be
    // the boolean true and not a string; entries with a negative id or none are passed over.
    EXPECT_EQ(tokenizer->special_token_ids, (std::vector<std::uint32_t>{1, 2, 1}));
}

TEST(MoonshineTokenizer, BadFilesGiveTheirErrors) {
    const struct {
        const char* name;
        const char* json;
        std::string message;
    } cases[] = {
        {"vocab as a list", R"({"model": {"vocab": [["a", 0.5]]}})",
         "config error: No vocabulary found in tokenizer.json"},
        {"no model", R"({"added_tokens": []})",
         "config error: No vocabulary found in tokenizer.json"},
        {"empty vocab", R"({"model": {"vocab": {}}})",
         "config error: No vocabulary found in tokenizer.json"},
        {"no integer member", R"({"model": {"vocab": {"a": 1.5, "b": "2"}}})",
         "config error: No vocabulary found in tokenizer.json"},
        {"root is an array", R"([1, 2])", "config error: No vocabulary found in tokenizer.json"},
        {"broken JSON", "{\n  \"model\": {\"vocab\": {\"a\": 1,}}\n}",
         "config error: syntax error while parsing object key - unexpected '}'; expected string "
         "literal at line 2 column 30"},
        {"trailing data", R"({"model": {"vocab": {"a": 1}}} x)",
         "config error: syntax error while parsing value - invalid literal; last read: '1}}} x'; "
         "expected end of input at line 1 column 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const auto tokenizer = load_from(home, c.json);
        ASSERT_FALSE(tokenizer);
        EXPECT_EQ(tokenizer.error().message(), c.message);
    }
    test::TempHome empty;
    EXPECT_EQ(load_tokenizer_json(empty.root()).error().message(),
              "model not found: " + (empty.root() / "tokenizer.json").string());
}

TEST(MoonshineTokenizer, DecodingFollowsTheSentencepieceConventions) {
    // The bytes E2 96 81 are the word mark, U+2581. Ids 15 and 18 resemble byte pieces but stay
    // plain text: one has no hex digits, the other is five characters long instead of six.
    const std::unordered_map<std::uint32_t, std::string> vocab{{1, "<s>"},
                                                               {2, "</s>"},
                                                               {3, "\xE2\x96\x81Hello"},
                                                               {4, "\xE2\x96\x81world"},
                                                               {10, "<0xE2>"},
                                                               {11, "<0x82>"},
                                                               {12, "<0xac>"},
                                                               {13, "<0xFF>"},
                                                               {14, "<0x0A>"},
                                                               {15, "<0xZZ>"},
                                                               {16, "\xE2\x96\x81\xE2\x96\x81two"},
                                                               {17, "x"},
                                                               {18, "<0x4>"}};
    const std::vector<std::uint32_t> special{1, 2};
    // Special and unknown ids give no text. Byte pieces are joined before UTF-8 is checked: E2, 82
    // and AC are invalid alone but form one character together, while a lone FF becomes U+FFFD.
    // Just one leading space is dropped, so two word marks leave one.
    const struct {
        const char* name;
        std::vector<std::int64_t> ids;
        const char* text;
    } cases[] = {
        {"word marks become spaces, the first is dropped", {1, 3, 4, 2}, "Hello world"},
        {"byte pieces make a euro sign", {10, 11, 12}, "\xE2\x82\xAC"},
        {"a lone byte that is no UTF-8", {13}, "\xEF\xBF\xBD"},
        {"a line break", {17, 14, 17}, "x\nx"},
        {"a piece of the byte shape with no hex digits", {15}, "<0xZZ>"},
        {"a piece that is one character short", {18}, "<0x4>"},
        {"two leading spaces keep one", {16}, " two"},
        {"all special", {1, 2, 1}, ""},
        {"all unknown", {99, 100}, ""},
        {"ids use their low 32 bits", {(std::int64_t{1} << 32) + 17}, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_tokens(vocab, special, c.ids), c.text);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::moonshine
