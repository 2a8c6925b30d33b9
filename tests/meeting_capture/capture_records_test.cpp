/*
 * Feeds JSON answers of the native side through query_meeting_capabilities and query_native_status
 * and checks the records or errors that come out. An answer is queued on a FakeMeetingBridge,
 * where an empty optional stands for no answer. The two table tests use a new bridge for every
 * row, so no answer is left over for the next one. The last test asks a HeadlessMeetingBridge,
 * which reads as default capabilities but gives an error for the status.
 */
#include <gtest/gtest.h>

#include "meeting_capture/native_answers.h"
#include "support/meeting_fixture.h"

namespace wim_dax::meeting_capture {
namespace {

// The good answer that the table rows below are cut from by exact text. A change to its spacing,
// field order or values must be repeated in the patterns of those rows.
constexpr std::string_view kCapabilities =
    R"({"supported":true,"screen_permission":true,"microphone_permission":false,)"
    R"("applications":[{"id":4242,"name":"Zoom","bundle_id":"us.zoom.xos"}],)"
    R"("microphones":[{"id":"mic-1","name":"Built-in"}]})";

// Replaces the first match only. A pattern that is not found is reported by name, and then replace
// at npos throws std::out_of_range, so a row cannot go on with the unchanged text.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::expected<MeetingCapabilities, std::string> capabilities_from(std::optional<std::string> text) {
    test::FakeMeetingBridge bridge;
    bridge.capability_answers = {std::move(text)};
    return query_meeting_capabilities(bridge);
}

TEST(CaptureRecords, CapabilitiesAreReadWholeOrNotAtAll) {
    const auto read = capabilities_from(std::string(kCapabilities));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (MeetingCapabilities{.supported = true,
                                          .screen_permission = true,
                                          .microphone_permission = false,
                                          .applications = {{4242, "Zoom", "us.zoom.xos"}},
                                          .microphones = {{"mic-1", "Built-in"}}}));

    const std::string text(kCapabilities);
    // The id 2147483648 is 2^31, one above the largest i32 (2147483647), so it is the smallest
    // positive id that must be refused. An application may also come as an array, its values taken
    // in the order id, name, bundle_id; with two values the third is missing, hence "invalid
    // length 2".
    const struct {
        const char* name;
        std::optional<std::string> text;
        const char* error;  // the start of the error; none: it reads
    } cases[] = {
        {"no answer", std::nullopt, "Native meeting capture returned no response."},
        {"no microphones",
         replaced(text, R"(,"microphones":[{"id":"mic-1","name":"Built-in"}])", ""),
         "missing field `microphones` at line 1 column "},
        {"no microphones at all", replaced(text, R"({"id":"mic-1","name":"Built-in"})", ""),
         nullptr},
        {"a process id above i32", replaced(text, "4242", "2147483648"), "invalid value"},
        {"a process id as text", replaced(text, "4242", "\"12\""), "invalid type"},
        {"a localized name is ignored",
         replaced(text, R"("name":"Zoom",)", R"("name":"Zoom","localized_name":"Zoom DE",)"),
         nullptr},
        {"an application as an array",
         replaced(text, R"({"id":4242,"name":"Zoom","bundle_id":"us.zoom.xos"})",
                  R"([4242,"Zoom","us.zoom.xos"])"),
         nullptr},
        {"an application short of a value",
         replaced(text, R"({"id":4242,"name":"Zoom","bundle_id":"us.zoom.xos"})",
                  R"([4242,"Zoom"])"),
         "invalid length 2, expected struct MeetingSource with 3 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = capabilities_from(c.text);
        // These rows only ask that the answer is accepted; the values are compared once, above.
        if (!c.error) {
            EXPECT_TRUE(result) << result.error();
            continue;
        }
        ASSERT_FALSE(result);
        // Only the start is compared, because the column at the end moves with the JSON text.
        EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
}

TEST(CaptureRecords, StatusNeedsOnlyItsState) {
    const struct {
        const char* name;
        std::optional<std::string> text;
        // Set when the answer must read; the error of that row is then ignored.
        std::optional<NativeStatus> status;
        const char* error;
    } cases[] = {
        {"state alone", R"({"state":"recording"})", NativeStatus{"recording", std::nullopt}, ""},
        {"with an error", R"({"state":"failed","error":"The source closed."})",
         NativeStatus{"failed", "The source closed."}, ""},
        {"null error, final line feed", "{\"state\":\"stopped\",\"error\":null}\n",
         NativeStatus{"stopped", std::nullopt}, ""},
        {"no state", R"({"error":null})", std::nullopt, "missing field `state` at line 1 column "},
        {"garbage after", R"({"state":"recording"} x)", std::nullopt,
         "trailing characters at line 1 column "},
        {"no answer", std::nullopt, std::nullopt, "Native meeting capture returned no response."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeMeetingBridge bridge;
        bridge.status_answers = {c.text};
        const auto read = query_native_status(bridge, nullptr);
        if (c.status) {
            // value() throws if the read failed, so an unexpected error cannot pass as a match.
            EXPECT_EQ(read.value(), *c.status);
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
}

TEST(CaptureRecords, WithoutANativeCaptureNothingIsSupported) {
    HeadlessMeetingBridge headless;
    const auto read = query_meeting_capabilities(headless);
    ASSERT_TRUE(read) << read.error();
    // No capture is a valid answer here, not an error.
    EXPECT_EQ(*read, MeetingCapabilities{});
    EXPECT_EQ(query_native_status(headless, nullptr).error(),
              "Native meeting capture returned no response.");
}

}  // namespace
}  // namespace wim_dax::meeting_capture
