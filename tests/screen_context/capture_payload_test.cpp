/*
 * Checks that one native payload reads the same from objects, from arrays and from a mix of both,
 * and survives being written and read back. Broken input must fail with a message that names the
 * field or the count at fault.
 */
#include "screen_context/capture_payload.h"

#include <gtest/gtest.h>

namespace wim_dax::screen_context {
namespace {

TEST(CapturePayload, ReadsObjectAndArrayForms) {
    const NativeScreenContextPayload expected{.display_id = 2,
                                              .captured_at_ms = 1700000000123,
                                              .snippets = {{.text = "Inbox",
                                                            .confidence = 0.5f,
                                                            .x = 0.1,
                                                            .y = 0.9,
                                                            .width = 0.2,
                                                            .height = 0.05}}};
    // Arrays go by position: display, time and snippets, and within a snippet text, confidence, x,
    // y, width and height. The unknown key "extra" in the first form is passed over.
    const char* forms[] = {
        R"({"display_id":2,"captured_at_ms":1700000000123,"extra":true,)"
        R"("snippets":[{"text":"Inbox","confidence":0.5,"x":0.1,"y":0.9,"width":0.2,"height":0.05}]})",
        R"([2,1700000000123,[["Inbox",0.5,0.1,0.9,0.2,0.05]]])",
        R"({"display_id":2,"captured_at_ms":1700000000123,"snippets":[["Inbox",0.5,0.1,0.9,0.2,0.05]]})",
    };
    for (const char* form : forms) {
        const auto payload = parse_native_payload(form);
        ASSERT_TRUE(payload) << form << ": " << payload.error();
        EXPECT_EQ(*payload, expected) << form;
    }
    EXPECT_EQ(parse_native_payload(native_payload_json(expected)), expected) << "round trip";
    EXPECT_EQ(parse_native_payload(kEmptyPayloadJson), NativeScreenContextPayload{});
}

TEST(CapturePayload, FailsWithTheReadersMessages) {
    // Objects fail on a missing or repeated field, arrays on their length: five values for a
    // snippet's six, two for the payload's three.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"display_id":0,"captured_at_ms":0})", "missing field `snippets`"},
        {R"({"display_id":0,"display_id":1,"captured_at_ms":0,"snippets":[]})",
         "duplicate field `display_id`"},
        {R"([0,0,[["a",1,0,0,0]]])",
         "invalid length 5, expected struct NativeScreenContextSnippet with 6 elements"},
        {R"([0,0])",
         "invalid length 2, expected struct NativeScreenContextPayload with 3 elements"},
    };
    for (const auto& c : cases) {
        const auto payload = parse_native_payload(c.json);
        ASSERT_FALSE(payload) << c.json;
        // Looks for the message anywhere in the error, so text around it does not matter.
        EXPECT_NE(payload.error().find(c.message), std::string::npos)
            << c.json << " gave " << payload.error();
    }
    // The display must be a whole number from 0 up, so -1 and 1.5 are refused; their wording is
    // left open.
    EXPECT_FALSE(parse_native_payload(R"({"display_id":-1,"captured_at_ms":0,"snippets":[]})"));
    EXPECT_FALSE(parse_native_payload(R"({"display_id":1.5,"captured_at_ms":0,"snippets":[]})"));
}

}  // namespace
}  // namespace wim_dax::screen_context
