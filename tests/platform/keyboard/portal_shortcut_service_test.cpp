// The desktop portal's global shortcuts, as the fake portal binds and fires them.
#include "platform/keyboard/portal_shortcut_service.h"
#include "platform/keyboard/shortcut_text.h"

#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/fake_desktop_portal.h"

namespace wim_dax::platform::keyboard {
namespace {

using namespace std::chrono_literals;

// Each test binds shortcuts through a real service and has the fake portal fire them; the
// callbacks note what arrives in heard_.
class PortalShortcuts : public test::PortalDesktopTest {
protected:
    void begin() {
        start_portal();
        auto bus = portal::PortalBus::connect();
        ASSERT_TRUE(bus) << bus.error();
        auto service = PortalShortcutService::start(*bus);
        ASSERT_TRUE(service) << service.error();
        service_ = std::move(*service);
    }

    // Parses the combination with the service and registers it under `id`. A press and a release
    // of "transcribe" are noted as "transcribe pressed" and "transcribe released".
    void add(std::string id, std::string description, std::string_view text) {
        const auto combination = service_->parse(text);
        ASSERT_TRUE(combination) << combination.error();
        // `id` is copied into both the registration and the callback. Moving it into the first
        // could leave the callback with an empty name, since the order in which arguments are
        // evaluated is not fixed.
        ASSERT_TRUE(service_->register_shortcut(
            *combination, {id, std::move(description)},
            [this, id](const KeyCombination&, ShortcutState state) {
                std::lock_guard lock(mutex_);
                heard_.push_back(id + (state == ShortcutState::Pressed ? " pressed" : " released"));
            }));
    }

    // Hands out a copy made under the lock, so a test can compare it while callbacks still add
    // entries.
    std::vector<std::string> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> heard_;
    // Declared last and therefore destroyed first: its callbacks use mutex_ and heard_ through
    // `this`, so those must outlive it.
    std::unique_ptr<PortalShortcutService> service_;
};

TEST_F(PortalShortcuts, TheSetIsBoundTogetherAndActivationsArePressesAndReleases) {
    begin();
    add("transcribe", "Transcribe", "ctrl+alt+space");
    add("speak_selection", "Speak Selection", "ctrl+alt+shift+s");
    ASSERT_TRUE(portal_->wait_for("BindShortcuts "));
    // Two shortcuts were added one after the other. A session for each would make this count 2.
    EXPECT_EQ(portal_->count("CreateSession global_shortcuts"), 1u) << "one session for the set";
    EXPECT_TRUE(portal_->wait_for("bind transcribe CTRL+ALT+space Transcribe\n"));
    EXPECT_TRUE(portal_->wait_for("bind speak_selection CTRL+ALT+SHIFT+s Speak Selection\n"));
    EXPECT_FALSE(service_->takes_passing_bindings());

    ASSERT_EQ(portal_->activate("transcribe").exit_code, 0);
    ASSERT_EQ(portal_->deactivate("transcribe").exit_code, 0);
    // Activations arrive after the portal command has returned, so the test waits for both before
    // it compares their order.
    ASSERT_TRUE(test::eventually([&] { return heard().size() == 2; }));
    EXPECT_EQ(heard(), (std::vector<std::string>{"transcribe pressed", "transcribe released"}));
}

TEST_F(PortalShortcuts, AChangeBindsTheWholeSetAgainInANewSession) {
    begin();
    add("transcribe", "Transcribe", "ctrl+alt+space");
    add("speak_selection", "Speak Selection", "ctrl+alt+shift+s");
    ASSERT_TRUE(portal_->wait_for("BindShortcuts "));
    ASSERT_TRUE(service_->unregister_shortcut(*service_->parse("ctrl+alt+shift+s")));
    // The answer changes at once, before the portal has been given the new set.
    EXPECT_FALSE(service_->is_registered(*service_->parse("ctrl+alt+shift+s")));
    EXPECT_TRUE(service_->is_registered(*service_->parse("ctrl+alt+space")));
    // The 2 asks for the second binding. The first is already recorded and would end the wait
    // immediately.
    ASSERT_TRUE(portal_->wait_for("BindShortcuts ", 10s, 2));
    const std::string calls = portal_->calls();
    // Everything from the first closed session on belongs to the new binding. Without the cut, the
    // first binding's speak_selection line would be found below.
    const std::string second = calls.substr(calls.find("Close "));
    EXPECT_NE(second.find("bind transcribe"), std::string::npos) << calls;
    EXPECT_EQ(second.find("bind speak_selection"), std::string::npos) << calls;

    EXPECT_NE(portal_->activate("speak_selection").exit_code, 0) << "its session is closed";
    ASSERT_EQ(portal_->activate("transcribe").exit_code, 0);
    ASSERT_TRUE(test::eventually([&] { return !heard().empty(); }));
    // The exact list also shows that the removed shortcut's callback was not run.
    EXPECT_EQ(heard(), std::vector<std::string>{"transcribe pressed"});
}

// Needs no portal, since the notation is worked out from the combination alone. Modifiers turn to
// upper case and super becomes LOGO, while keys go by their symbol names: "escape" becomes
// "Escape" and letters stay small.
TEST(PortalShortcutTrigger, CombinationsReadInThePortalsNotation) {
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl+alt+space", "CTRL+ALT+space"},
        {"ctrl+alt+shift+k", "CTRL+ALT+SHIFT+k"},
        {"super+F5", "LOGO+F5"},
        {"escape", "Escape"},
    };
    for (const auto& [text, expected] : cases) {
        const auto combination = parse_shortcut_text(text);
        ASSERT_TRUE(combination) << text;
        EXPECT_EQ(PortalShortcutService::trigger(*combination), expected) << text;
    }
}

}  // namespace
}  // namespace wim_dax::platform::keyboard
