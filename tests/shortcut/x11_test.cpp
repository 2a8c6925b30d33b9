// Both keyboard back ends on a private Xvfb, typed on with XTest on exact keycodes.

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/x11/x11_key_source.h"
#include "platform/x11/x11_shortcut_service.h"
#include "settings/settings_defaults.h"
#include "settings/settings_types.h"
#include "shortcut/shell_backend.h"
#include "shortcut/tolva_keys_service.h"
#include "shortcut_fixture.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using test::Call;
using wim_dax::test::FocusedWindow;
using wim_dax::test::XClient;

using namespace wim_dax::test::keycodes;

// The text is used for both of the last two fields, so whichever one is read gives the same
// combination.
settings::ShortcutBinding binding(std::string id, std::string text) {
    return {std::move(id), "", "", text, text};
}

// The calls that arrived until none came for a moment.
std::vector<Call> settled_calls(test::CallLog& log) {
    // Each round notes the count, waits 150 ms and compares. The loop ends after the first round
    // that adds nothing, so even an empty result takes one full wait, which is what makes "no
    // calls" a meaningful check.
    std::size_t seen = 0;
    do {
        seen = log.calls().size();
        std::this_thread::sleep_for(150ms);
    } while (log.calls().size() != seen);
    return log.calls();
}

// Runs the shell back end against a real X server: the service holds the key combinations, app_
// records the resulting calls, and client_ does the typing.
class ShellShortcutX11 : public wim_dax::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // A skip in the base class does not leave this function, and the lines below need a
        // running server.
        if (IsSkipped()) {
            return;
        }
        service_ = platform::x11::open_global_shortcut_service();
        // The app gets a plain pointer to the service, so service_ keeps the ownership and has to
        // outlive the app.
        app_.emplace(test::ShortcutAppOptions{.shell_service = service_.get()});
        app_->register_application_state();
        auto client = XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
    }
    void TearDown() override {
        // The app goes before the service it points to, and the server is left to the base class
        // at the end.
        client_.reset();
        app_.reset();
        service_.reset();
        XvfbTest::TearDown();
    }

    std::unique_ptr<platform::keyboard::GlobalShortcutService> service_;
    std::optional<test::ShortcutApp> app_;
    std::unique_ptr<XClient> client_;
};

TEST_F(ShellShortcutX11, AHeldCombinationGivesOnePressAndOneRelease) {
    // The binding says option+space, but the calls below carry Alt+Space: this back end reports
    // its own form of the text, not the one registered.
    ASSERT_TRUE(register_shell_shortcut(app_->app(), binding("transcribe", "option+space")));
    client_->press(kAltLeft);
    // Five presses and one release must come out as one press call and one release call.
    for (int repeat = 0; repeat < 5; ++repeat) {
        client_->press(kSpace);  // a key pressed again while down is the server's auto-repeat
    }
    client_->release(kSpace);
    client_->release(kAltLeft);
    EXPECT_THAT(settled_calls(app_->calls()),
                testing::ElementsAre(Call{"input", "transcribe", "Alt+Space", true, true},
                                     Call{"input", "transcribe", "Alt+Space", false, true}));

    // Space alone and Alt+Shift+Space are other combinations.
    app_->calls().clear();
    client_->chord({kSpace});
    // The held modifiers must match exactly. With shift added the combination is a different one,
    // so neither chord may give a call.
    client_->chord({kAltLeft, 50, kSpace});
    EXPECT_TRUE(settled_calls(app_->calls()).empty());
}

TEST_F(ShellShortcutX11, TheNineDefaultsRegisterAndFire) {
    // The defaults are registered together, so this also fails if two of them use the same
    // combination. One of them is then typed to show that it fires with the others in place.
    for (const auto& [id, stored] : settings::default_shortcut_bindings()) {
        EXPECT_TRUE(register_shell_shortcut(app_->app(), stored)) << id;
    }
    client_->chord({kCtrlLeft, kAltLeft, kShiftLeft, kK});
    EXPECT_THAT(
        settled_calls(app_->calls()),
        testing::ElementsAre(Call{"start", "toggle_command_menu", "Ctrl+Alt+Shift+K", true},
                             Call{"stop", "toggle_command_menu", "Ctrl+Alt+Shift+K", false}));
}

TEST_F(ShellShortcutX11, ACombinationAnotherClientHoldsIsRefusedAndFreeAfterUnregistering) {
    // A second service stands for another program. X lets one client at a time hold a passive grab
    // on a given key and modifier set, so the next registration has to be refused.
    auto other_service = platform::x11::open_global_shortcut_service();
    test::ShortcutApp other({.shell_service = other_service.get()});
    ASSERT_TRUE(register_shell_shortcut(other.app(), binding("transcribe", "option+space")));

    const auto refused =
        register_shell_shortcut(app_->app(), binding("transcribe", "option+space"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Couldn't register shortcut 'option+space': the key combination is already taken "
              "by another X client");
    // A refusal must leave nothing half registered. The clash is listed for the app that was
    // refused, and the app that holds the combination has none.
    EXPECT_FALSE(app_->shell_holds("option+space"));
    const std::vector<BindingClash> taken = {
        {"transcribe", "option+space", "the key combination is already taken by another X client"}};
    EXPECT_EQ(app_->app().binding_clashes().list(), taken);
    EXPECT_TRUE(other.app().binding_clashes().list().empty());

    // Once the holder lets go, the same registration succeeds and takes the clash off the list.
    // The list must mirror the present state, not past failures.
    ASSERT_TRUE(unregister_shell_shortcut(other.app(), binding("transcribe", "option+space")));
    ASSERT_TRUE(register_shell_shortcut(app_->app(), binding("transcribe", "option+space")));
    EXPECT_TRUE(app_->app().binding_clashes().list().empty()) << "registered, the clash is over";
    client_->chord({kAltLeft, kSpace});
    // The two calls are the press and the release. The other app gave the combination up, so
    // nothing may reach it.
    EXPECT_EQ(settled_calls(app_->calls()).size(), 2u);
    EXPECT_TRUE(other.calls().calls().empty());
}

TEST_F(ShellShortcutX11, ALostXConnectionEndsOnlyTheServiceThread) {
    ASSERT_TRUE(register_shell_shortcut(app_->app(), binding("transcribe", "option+space")));
    // The typing client is closed before the server goes, so the service is what loses its
    // connection.
    client_.reset();
    server_->kill();
    // Gives the service time to notice the loss. The registration after it must return with an
    // error and not wait for a reply that cannot come.
    std::this_thread::sleep_for(100ms);
    const auto refused = register_shell_shortcut(app_->app(), binding("cancel", "escape"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Couldn't register shortcut 'escape': the connection to the X display was lost");
}

// The in-app back end end to end: its manager thread over the X key source.
class TolvaKeysX11 : public wim_dax::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The app is given the X key source as its key input, and TolvaKeysState::start then works
        // on that app, so keys come from the private server.
        app_.emplace(test::ShortcutAppOptions{
            .key_input = std::make_shared<platform::x11::X11KeyBackend>()});
        app_->register_application_state();
        auto state = TolvaKeysState::start(app_->app());
        ASSERT_TRUE(state) << state.error();
        state_ = std::move(*state);
        auto client = XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
    }
    void TearDown() override {
        // The state is dropped before the app it was started from, while the server is still there
        // for its listener.
        client_.reset();
        state_.reset();
        app_.reset();
        XvfbTest::TearDown();
    }

    std::optional<test::ShortcutApp> app_;
    std::shared_ptr<TolvaKeysState> state_;
    std::unique_ptr<XClient> client_;
};

TEST_F(TolvaKeysX11, AHotkeyReachesTheDispatchAndNotTheFocusedWindow) {
    // The window is a local variable, so it is destroyed at the end of the test, before TearDown
    // closes the client it was made on.
    FocusedWindow window(*client_);
    ASSERT_TRUE(state_->register_shortcut(binding("speak_selection", "ctrl+a")));
    client_->chord({kCtrlLeft, kA});
    // Unlike the shell back end, the calls carry the text as registered, ctrl+a.
    EXPECT_THAT(settled_calls(app_->calls()),
                testing::ElementsAre(Call{"start", "speak_selection", "ctrl+a", true},
                                     Call{"stop", "speak_selection", "ctrl+a", false}));
    EXPECT_THAT(window.presses(100ms), testing::ElementsAre(kCtrlLeft));

    // Another key with the same modifier is typed as usual.
    client_->chord({kCtrlLeft, kB});
    // The list starts afresh after the call before, so this control press belongs to the second
    // chord. B gets through because the hotkey covers A alone.
    EXPECT_THAT(window.presses(200ms), testing::ElementsAre(kCtrlLeft, kB));
}

TEST_F(TolvaKeysX11, ALostXConnectionEndsOnlyTheListener) {
    ASSERT_TRUE(state_->register_shortcut(binding("speak_selection", "ctrl+a")));
    client_.reset();
    server_->kill();
    // Leaves time for the listener to end. Unregistering must still succeed, since the manager
    // thread does not depend on the X connection to answer requests.
    std::this_thread::sleep_for(300ms);
    // The manager thread still answers.
    EXPECT_TRUE(state_->unregister_shortcut("speak_selection"));
}

}  // namespace
}  // namespace wim_dax::shortcut
