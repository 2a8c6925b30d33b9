/*
 * Builds a one-node model that carries a set of metadata entries and checks how they are read as
 * strings, 32-bit integers and float lists. Each test makes its own session from the same graph
 * and then looks up keys by name. The readers return either an error or an optional value, so an
 * absent entry and a malformed one stay separate outcomes.
 */
#include "stt/engines/model_metadata.h"

#include <gtest/gtest.h>

#include "fixtures/onnx_graph.h"

namespace wim_dax::stt::engines {
namespace {

OnnxSession model_with_metadata() {
    // The Identity node only gives the graph something to compute; the tests never run it and read
    // just the metadata.
    test::OnnxGraph graph;
    graph.input("x", "float", {1})
        .output("y", "float", {1})
        .op("Identity", {"x"}, {"y"})
        .metadata("comment", "FunASR Nano")
        .metadata("empty", "")
        .metadata("plus", "+7")
        .metadata("minus", "-12")
        .metadata("space", "7 ")
        .metadata("hex", "0x10")
        .metadata("sign", "-")
        .metadata("big", "2147483648")
        .metadata("small", "-2147483649")
        .metadata("overflow_first", "99999999999x")
        .metadata("floats", " 1.5 , -2e-3 ")
        .metadata("gap", "1,,2")
        .metadata("trailing", "1,2,")
        .metadata("word", "1,two")
        .metadata("signed", "+0.25,inf");
    auto session = create_session(graph.file());
    EXPECT_TRUE(session) << session.error().message();
    return std::move(*session);
}

TEST(ModelMetadata, StringsAreReadAsStoredAndEmptyOrAbsentAreAbsent) {
    const auto session = model_with_metadata();
    EXPECT_EQ(read_metadata_string(session, "comment").value(), "FunASR Nano");
    EXPECT_EQ(read_metadata_string(session, "empty").value(), std::nullopt);
    EXPECT_EQ(read_metadata_string(session, "missing").value(), std::nullopt);
    // The key has a NUL in its middle, and the explicit length of 8 keeps it whole; without it the
    // view would end after "com". Such a key must count as absent, not as an error.
    EXPECT_EQ(read_metadata_string(session, std::string_view("com\0ment", 8)).value(),
              std::nullopt);
}

TEST(ModelMetadata, IntegersParseStrictlyWithTheirDefaults) {
    const auto session = model_with_metadata();
    // The fallback stands in for a missing or an empty entry only; malformed text is an error even
    // with a fallback of 0. In overflow_first the digits leave the 32-bit range before the x is
    // reached, so the range error wins over the invalid digit. Error rows leave value unset
    // because it is not compared.
    const struct {
        const char* key;
        std::optional<std::int32_t> fallback;
        std::optional<std::int32_t> value;
        const char* error;
    } cases[] = {
        {"plus", std::nullopt, 7, nullptr},
        {"minus", 0, -12, nullptr},
        {"missing", 14, 14, nullptr},
        {"missing", std::nullopt, std::nullopt, nullptr},
        {"empty", 6, 6, nullptr},
        {"space", 0, {}, "config error: failed to parse 'space': invalid digit found in string"},
        {"hex", 0, {}, "config error: failed to parse 'hex': invalid digit found in string"},
        {"sign", 0, {}, "config error: failed to parse 'sign': invalid digit found in string"},
        {"big",
         0,
         {},
         "config error: failed to parse 'big': number too large to fit in target type"},
        {"small",
         0,
         {},
         "config error: failed to parse 'small': number too small to fit in target type"},
        {"overflow_first",
         0,
         {},
         "config error: failed to parse 'overflow_first': number too large to fit in target type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto read = read_metadata_i32(session, c.key, c.fallback);
        if (c.error) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), c.error);
        } else {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(*read, c.value);
        }
    }
}

TEST(ModelMetadata, FloatListsSplitAtCommasAndTrimEachPiece) {
    const auto session = model_with_metadata();
    // Spaces around a piece are trimmed here, unlike in the integer reader, which refuses the one
    // in "7 ".
    EXPECT_EQ(read_metadata_floats(session, "floats").value(), (std::vector<float>{1.5f, -0.002f}));
    EXPECT_EQ(read_metadata_floats(session, "signed").value(),
              (std::vector<float>{0.25f, std::numeric_limits<float>::infinity()}));
    EXPECT_EQ(read_metadata_floats(session, "missing").value(), std::nullopt);
    // An empty piece is an error and is not skipped: "1,,2" splits into 1, nothing and 2, and the
    // last comma of "1,2," leaves an empty third piece.
    const struct {
        const char* key;
        const char* error;
    } failures[] = {
        {"gap",
         "config error: failed to parse floats in 'gap': cannot parse float from empty string"},
        {"trailing",
         "config error: failed to parse floats in 'trailing': cannot parse float from empty "
         "string"},
        {"word", "config error: failed to parse floats in 'word': invalid float literal"},
    };
    for (const auto& c : failures) {
        EXPECT_EQ(read_metadata_floats(session, c.key).error().message(), c.error);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines
