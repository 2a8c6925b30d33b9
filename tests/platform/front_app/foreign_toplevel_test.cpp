// The front application as a headless sway lists its windows.

#include "platform/front_app/foreign_toplevel_front_app.h"

#include <gtest/gtest.h>

#include "support/gtk_entry_window.h"
#include "support/sway_session.h"

namespace wim_dax::platform::front_app {
namespace {

using namespace std::chrono_literals;

class FrontAppWayland : public test::SwayTest {};

TEST_F(FrontAppWayland, TheActivatedWindowsAppIdIsTheFrontApplication) {
    ForeignToplevelFrontApp front;
    // With no window open the answer is the kNullResponse error, not a success with empty fields.
    const auto before = front.front_window();
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), kNullResponse);

    // Has to be set before the window starts, so that GTK picks its Wayland backend.
    home_.set_env("GDK_BACKEND", "wayland");
    auto window = std::make_unique<test::GtkEntryWindow>();
    ASSERT_TRUE(window->ready()) << window->output();
    // A window that is ready need not be focused yet, and the front application is read from the
    // activated one.
    ASSERT_TRUE(sway_->wait_for_focus("gtk_entry_window", 5s));
    const auto shown = front.front_window();
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(shown->bundle_id, "gtk_entry_window");
    EXPECT_EQ(shown->localized_name, "gtk_entry_window");
    EXPECT_EQ(shown->pid, std::nullopt);
    // The window list carries no process id: 0 says the class has a window, nullopt that it has
    // none.
    EXPECT_EQ(front.pid_of_class("gtk_entry_window").value(), std::optional<pid_t>(0));
    EXPECT_EQ(front.pid_of_class("org.example.Missing").value(), std::nullopt);

    // The same connection hears the window go.
    window->close();
    window.reset();
    const auto after = front.front_window();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), kNullResponse);
    EXPECT_EQ(front.pid_of_class("gtk_entry_window").value(), std::nullopt);
}

}  // namespace
}  // namespace wim_dax::platform::front_app
