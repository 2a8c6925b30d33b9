/*
 * Runs request bodies through decode_body with a table of two fields and checks either the record
 * that was filled or the refusal that came back. A helper builds the table over the caller's
 * record and reduces the outcome to a status and a text, so both tests are plain tables of cases.
 * The refusals fall into three groups: 415 for the content type, 400 for text that is not JSON,
 * and 422 for JSON that does not fit the fields.
 */
#include "http_api/body_decoder.h"

#include <gtest/gtest.h>

#include "http_api/body_fields.h"

namespace wim_dax::http_api {
namespace {

struct Toggle {
    std::int64_t id = 0;
    bool active = false;
};

// The status and text of the refusal, or 200 with the record read.
std::pair<int, std::string> decode(std::string_view content_type, std::string_view body,
                                   Toggle& toggle) {
    // The order of the entries gives the array form its positions: `[7, false]` puts 7 in `id` and
    // false in `active`. The values are written through to the caller's record.
    const history::JsonField fields[] = {
        {"id", true, history::into(toggle.id, read_json_i64)},
        {"active", true, history::into(toggle.active, history::read_json_bool)}};
    auto decoded = decode_body(content_type, body, fields);
    if (!decoded) {
        // Checked in the helper so that it holds for all refusals in the table below without a
        // column of its own.
        EXPECT_EQ(decoded.error().content_type, "text/plain; charset=utf-8");
        return {decoded.error().status, decoded.error().body};
    }
    // This 200 is the helper's own mark for success; decode_body reports no status when it
    // succeeds.
    return {200, ""};
}

TEST(BodyDecoder, AcceptsTheObjectAndTheArrayForm) {
    // The media type is matched without regard to case, may end in `+json` and may carry
    // parameters. 9223372036854775807 is the largest signed 64-bit value; read by way of a double
    // it would be rounded and come out wrong.
    const struct {
        const char* content_type;
        const char* body;
        std::int64_t id;
        bool active;
    } cases[] = {
        {"application/json", R"({"id":7,"active":true})", 7, true},
        {"application/vnd.x+json; charset=utf-8", R"( [7, false] )", 7, false},
        {"Application/JSON", R"({"active":true,"extra":{"x":[1]},"id":-3})", -3, true},
        {"application/json", R"({"id":9223372036854775807,"active":false})", 9223372036854775807,
         false},
    };
    for (const auto& c : cases) {
        // A new record for each row, so that a value left by the row before cannot make this one
        // pass.
        Toggle toggle;
        EXPECT_EQ(decode(c.content_type, c.body, toggle).first, 200) << c.body;
        EXPECT_EQ(toggle.id, c.id) << c.body;
        EXPECT_EQ(toggle.active, c.active) << c.body;
    }
}

TEST(BodyDecoder, RefusesEachFaultWithItsOwnAnswer) {
    const std::string misfit = "Failed to deserialize the JSON body into the target type: ";
    const std::string syntax = "Failed to parse the request body as JSON: ";
    // `{` is broken JSON and gives 400, while `[7]` is good JSON of the wrong length and gives
    // 422. 9223372036854775808 is one above the signed range and must be refused, not wrapped to a
    // negative id.
    const struct {
        const char* name;
        const char* content_type;
        const char* body;
        int status;
        std::string text;  // the answer starts with it
    } cases[] = {
        {"no content type", "", "{}", 415,
         "Expected request with `Content-Type: application/json`"},
        {"plain text", "text/plain", "{}", 415, "Expected"},
        {"a json-like subtype", "application/jsonx", "{}", 415, "Expected"},
        {"bare +json", "application/+json", "{}", 415, "Expected"},
        {"not json", "application/json", "{", 400, syntax},
        {"text after the value", "application/json", R"({"id":7,"active":true} x)", 400, syntax},
        {"empty body", "application/json", "", 400, syntax},
        {"missing field", "application/json", R"({"id":7})", 422,
         misfit + "missing field `active`"},
        {"id twice", "application/json", R"({"id":7,"id":8,"active":true})", 422,
         misfit + "duplicate field `id`"},
        {"a number for a boolean", "application/json", R"({"id":7,"active":1})", 422, misfit},
        {"too short an array", "application/json", "[7]", 422, misfit + "invalid length 1"},
        {"too long an array", "application/json", "[7,true,1]", 422, misfit},
        {"a fraction", "application/json", R"({"id":1.5,"active":true})", 422, misfit},
        {"above the signed range", "application/json",
         R"({"id":9223372036854775808,"active":true})", 422, misfit},
        {"a string at the top", "application/json", R"("7")", 422, misfit},
    };
    for (const auto& c : cases) {
        Toggle toggle;
        const auto [status, text] = decode(c.content_type, c.body, toggle);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_TRUE(text.starts_with(c.text)) << c.name << ": " << text;
        // A 415 is about the header, so a place in the body is demanded of the other two kinds
        // alone.
        if (status == 400 || status == 422) {
            EXPECT_NE(text.find(" at line "), std::string::npos) << c.name << ": " << text;
        }
    }
}

}  // namespace
}  // namespace wim_dax::http_api
