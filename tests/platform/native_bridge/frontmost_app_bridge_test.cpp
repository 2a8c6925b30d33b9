// The front-application bridge with no display at all.

#include <gtest/gtest.h>

#include "llm/platform_calls.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

// With DISPLAY unset the bridge still hands back a record, with status 0, null names and an error
// text, so it is read first and freed afterwards. The adapter must give that same text as its own
// error.
TEST(FrontmostAppBridge, NoDisplayMeansNoFrontApplication) {
    test::TempHome home;
    home.unset_env("DISPLAY");
    FrontmostAppResponse* response = get_frontmost_app_context_apple();
    EXPECT_EQ(response->status, 0);
    EXPECT_EQ(response->bundle_identifier, nullptr);
    EXPECT_EQ(response->localized_name, nullptr);
    EXPECT_STREQ(response->error, "No frontmost application is currently available.");
    free_frontmost_app_response(response);
    const auto front = llm::frontmost_app_context(llm::system_platform_bridge());
    ASSERT_FALSE(front);
    EXPECT_EQ(front.error(), "No frontmost application is currently available.");
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
