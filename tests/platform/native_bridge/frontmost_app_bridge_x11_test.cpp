// The front-application bridge on a private X server, read through the adapter the screen
// context and the write rules use.

#include <gtest/gtest.h>

#include "llm/platform_calls.h"
#include "support/x11_session.h"

namespace wim_dax::platform::native_bridge {
namespace {

class FrontmostAppBridgeX11 : public test::XvfbTest {};

// Takes one server through three states in order: no active window, a window activated without a
// name, and one activated as "XTerm". The first check holds only while nothing has been activated.
TEST_F(FrontmostAppBridgeX11, ActiveWindowNamesTheApplication) {
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    auto none = llm::frontmost_app_context(llm::system_platform_bridge());
    ASSERT_FALSE(none) << "no window manager names an active window yet";
    EXPECT_EQ(none.error(), "No frontmost application is currently available.");

    (*client)->activate_new_window(nullptr);
    // An active window that cannot be identified gets its own error, distinct from having no
    // window at all.
    auto nameless = llm::frontmost_app_context(llm::system_platform_bridge());
    ASSERT_FALSE(nameless);
    EXPECT_EQ(nameless.error(), "Frontmost application is missing a bundle identifier.");

    (*client)->activate_new_window("XTerm");
    const auto front = llm::frontmost_app_context(llm::system_platform_bridge());
    ASSERT_TRUE(front) << front.error();
    EXPECT_EQ(front->bundle_id, "XTerm");
    EXPECT_EQ(front->localized_name, "XTerm");
    // The raw record is read as well: success is status 1 with a null error, and it has to be
    // freed just like a failed one.
    FrontmostAppResponse* record = get_frontmost_app_context_apple();
    EXPECT_EQ(record->status, 1);
    EXPECT_EQ(record->error, nullptr);
    free_frontmost_app_response(record);
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
