/*
 * Checks JSON text in both directions, and the number layout used for it. Parsing must refuse deep
 * nesting, trailing text and broken UTF-8 with a message that names line and column. Writing must
 * instead accept broken bytes and replace them, so that the parser takes the result. The float
 * tables pin where plain digits give way to an exponent.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/json/json_text.h"
#include "platform/json/shortest_float.h"
#include "support/broken_utf8.h"

namespace wim_dax::json {
namespace {

// A depth of 2 gives "[[]]". The opening brackets come first, so the bracket that reaches depth n
// stands in column n.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParseJsonText, RefusesNestingBeyondTheLimitInsteadOfOverflowing) {
    // The error is the same for 100000 levels as for 128: parsing stops at the 128th bracket,
    // whatever follows it.
    EXPECT_EQ(parse_json_text(nested_arrays(100000)).error(),
              "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(parse_json_text(nested_arrays(128)).error(),
              "recursion limit exceeded at line 1 column 128");
    // One level less is the deepest nesting accepted.
    const auto ok = parse_json_text(nested_arrays(127));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_TRUE(ok->is_array());
    EXPECT_EQ(parse_json_text(R"({"a":[1,-2,3.5,"x",null,true]} )").value(),
              nlohmann::json::parse(R"({"a":[1,-2,3.5,"x",null,true]})"));
    // Only white space may follow the value, as in the case above; here the x is the fourth
    // character.
    EXPECT_EQ(parse_json_text("{} x").error(), "trailing characters at line 1 column 4");
}

TEST(ParseJsonText, RefusesStringsThatAreNotUtf8AndWritesOutsideTextWithReplacement) {
    for (const auto& c : test::kBrokenUtf8) {
        SCOPED_TRACE(c.name);
        const std::string text = "{\"k\":\n \"" + c.bytes + "\"}";
        const auto parsed = parse_json_text(text);
        ASSERT_FALSE(parsed);
        EXPECT_TRUE(parsed.error().starts_with("invalid unicode code point at line 2 column "))
            << parsed.error();
        // The library stores the bytes unchecked, and its default dump throws on them, so the
        // replacement has to be asked for when writing.
        const nlohmann::json outside{{"k", c.bytes}};
        const auto written = dump_json_text(outside);
        EXPECT_NE(written.find("\xEF\xBF\xBD"), std::string::npos) << "U+FFFD in its place";
        EXPECT_TRUE(parse_json_text(written)) << written;
        EXPECT_TRUE(parse_json_text(dump_json_text(nlohmann::ordered_json(outside))));
    }
    // Valid sequences of two, three and four bytes, and U+FFFF, which is no character but is
    // well-formed UTF-8. All must pass both ways unchanged.
    const std::string good = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xEF\xBF\xBF";
    const auto parsed = parse_json_text("[\"" + good + "\"]");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->at(0), good);
    EXPECT_EQ(dump_json_text(*parsed), "[\"" + good + "\"]");
}

TEST(ShortestFloat, LaysOutDigitsLikeTheStoredFiles) {
    // Plain digits run from 0.0001 up to 1234567890123456.0, while 1.5e-7 and 1e16 take an
    // exponent; whole numbers in plain digits keep ".0". The float 0.85f widened to double needs
    // sixteen digits, because the nearest double to 0.85 is another value.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {1.0, "1.0"},
        {0.22, "0.22"},
        {-3.5, "-3.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e20, "1e20"},
        {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"},
        {123456.0, "123456.0"},
        {1e16, "1e16"},
        {1234567890123456.0, "1234567890123456.0"},
        {static_cast<double>(0.85f), "0.8500000238418579"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(format_shortest(c.value), c.text);
    }
    // As a float, 0.85f needs only two digits to be told from its neighbours, so the argument's
    // type decides the text. The exponent starts earlier here: 1e13 already has one.
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {0.85f, "0.85"},     {1.0f, "1.0"},   {0.7f, "0.7"},
        {1.2f, "1.2"},       {1e13f, "1e13"}, {0.00001f, "0.00001"},
        {1e-6f, "0.000001"}, {1e-7f, "1e-7"}, {3.4028235e38f, "3.4028235e38"},
    };
    for (const auto& c : floats) {
        EXPECT_EQ(format_shortest(c.value), c.text);
    }
}

}  // namespace
}  // namespace wim_dax::json
