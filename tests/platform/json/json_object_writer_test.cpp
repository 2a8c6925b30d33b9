/*
 * Holds the object writer to the JSON library's own output. Each row pairs a chain of writer calls
 * with the equal ordered_json value, and the loop compares the writer's text with what
 * dump_json_text gives for that value. No expected text is spelled out, so a change in the
 * library's formatting shows up here as a difference.
 */
#include "platform/json/json_object_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "platform/json/json_text.h"

namespace wim_dax::json {
namespace {

// The writer's text must be what the JSON library writes for the same object, member order
// kept, broken UTF-8 replaced, so that a route may use either.
TEST(JsonObjectWriter, WritesWhatTheJsonLibraryWritesForTheSameObject) {
    using nlohmann::ordered_json;
    // 0xC3 opens a two-byte sequence that the end of the string cuts off, so both sides have to
    // replace it, and in the same way.
    const std::string broken = "caf\xC3";
    const struct {
        const char* name;
        JsonObjectWriter written;
        // Must be ordered_json: plain json sorts its keys and would put "a" before "z". In the
        // braces, a list whose elements are all pairs starting with a string becomes an object and
        // other lists become arrays, so {"x", "y\"z"} is an array. Empty braces would mean null,
        // hence the explicit array() and object().
        ordered_json expected;
    } cases[] = {
        {"empty", JsonObjectWriter(), ordered_json::object()},
        {"texts in order", JsonObjectWriter().text("z", "last").text("a", "first"),
         ordered_json{{"z", "last"}, {"a", "first"}}},
        {"escapes and broken UTF-8",
         JsonObjectWriter().text("say \"hi\"", "a\\b\n\t\x01").text("word", broken),
         ordered_json{{"say \"hi\"", "a\\b\n\t\x01"}, {"word", broken}}},
        {"lists, empty and not", JsonObjectWriter().texts("none", {}).texts("two", {"x", "y\"z"}),
         ordered_json{{"none", ordered_json::array()}, {"two", {"x", "y\"z"}}}},
        {"nested objects",
         JsonObjectWriter()
             .object("outer", JsonObjectWriter().text("k", "v").object("empty", JsonObjectWriter()))
             .text("after", ""),
         ordered_json{{"outer", {{"k", "v"}, {"empty", ordered_json::object()}}}, {"after", ""}}},
        {"flags and null", JsonObjectWriter().flag("on", true).flag("off", false).null("none"),
         ordered_json{{"on", true}, {"off", false}, {"none", nullptr}}},
        {"integers at their ends",
         JsonObjectWriter().integer("zero", 0).integer("low", INT64_MIN).integer("high", INT64_MAX),
         ordered_json{{"zero", 0}, {"low", INT64_MIN}, {"high", INT64_MAX}}},
        {"doubles, whole, fractional and not finite",
         JsonObjectWriter()
             .number("whole", 2.0)
             .number("third", 1.0 / 3)
             .number("tiny", 5e-324)
             .number("inf", HUGE_VAL)
             .number("nan", NAN),
         ordered_json{{"whole", 2.0},
                      {"third", 1.0 / 3},
                      {"tiny", 5e-324},
                      {"inf", HUGE_VAL},
                      {"nan", NAN}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // JSON has no infinity or NaN, so for those members the two sides must also agree on what
        // is written in their place.
        EXPECT_EQ(c.written.str(), dump_json_text(c.expected));
    }
}

}  // namespace
}  // namespace wim_dax::json
