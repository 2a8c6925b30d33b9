#include "shortcut/handler.h"

#include <gtest/gtest.h>

#include "settings/field/bindings.h"
#include "settings/field/keyboard_implementation.h"
#include "settings/field/push_to_talk.h"
#include "shortcut/tolva_keys_service.h"
#include "shortcut_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using test::Call;

class ShortcutDispatch : public ::testing::Test {
protected:
    ShortcutDispatch() { fixture_.register_application_state(); }

    void press(const std::string& id, const std::string& text = "ctrl+a") {
        handle_shortcut_event(fixture_.app(), id, text, true);
    }
    void release(const std::string& id, const std::string& text = "ctrl+a") {
        handle_shortcut_event(fixture_.app(), id, text, false);
    }
    std::vector<Call> calls() { return fixture_.calls().calls(); }

    test::ShortcutApp fixture_;
};

TEST_F(ShortcutDispatch, RoutesEachBindingToItsReceiver) {
    const struct {
        std::string id;
        bool pressed;
        bool recording;
        std::vector<Call> expected;
    } cases[] = {
        {"transcribe", true, false, {{"input", "transcribe", "ctrl+a", true, true}}},
        {"transcribe", false, false, {{"input", "transcribe", "ctrl+a", false, true}}},
        {"transcribe_with_post_process",
         true,
         true,
         {{"input", "transcribe_with_post_process", "ctrl+a", true, true}}},
        {"rewrite_selection",
         false,
         false,
         {{"input", "rewrite_selection", "ctrl+a", false, true}}},
        {"speak_selection", true, false, {{"start", "speak_selection", "ctrl+a", true}}},
        {"speak_selection", false, false, {{"stop", "speak_selection", "ctrl+a", false}}},
        {"toggle_command_menu", true, false, {{"start", "toggle_command_menu", "ctrl+a", true}}},
        {"cancel", true, true, {{"start", "cancel", "ctrl+a", true}}},
        {"cancel", true, false, {}},      // nothing is recorded
        {"cancel", false, true, {}},      // a release never cancels
        {"Transcribe", true, false, {}},  // ids are exact
    };
    for (const auto& [id, pressed, recording, expected] : cases) {
        fixture_.calls().clear();
        fixture_.recorder().recording = recording;
        handle_shortcut_event(fixture_.app(), id, "ctrl+a", pressed);
        EXPECT_EQ(calls(), expected) << id << (pressed ? " pressed" : " released");
    }
}

TEST_F(ShortcutDispatch, PushToTalkIsReadForEveryEvent) {
    press("transcribe");
    fixture_.change_settings(
        [](settings::AppSettings& s) { settings::field::push_to_talk(s) = false; });
    release("transcribe");
    EXPECT_EQ(calls(), (std::vector<Call>{{"input", "transcribe", "ctrl+a", true, true},
                                          {"input", "transcribe", "ctrl+a", false, false}}));
}

TEST_F(ShortcutDispatch, MissingReceiversAreLoggedAndDropped) {
    test::ShortcutApp bare;  // nothing registered yet
    wim_dax::test::LogCapture logs;
    handle_shortcut_event(bare.app(), "transcribe", "option+space", true);
    handle_shortcut_event(bare.app(), "cancel", "escape", true);
    EXPECT_EQ(logs.count(log::Level::Warn, "TranscriptionCoordinator is not initialized"), 1u);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "No action defined in ACTION_MAP for shortcut ID 'cancel'. Shortcut: "
                         "'escape', Pressed: true"),
              1u)
        << "without an action map even cancel has no action";

    bare.app().actions.set(std::make_shared<test::RecordingActions>(
        bare.calls(), std::set<std::string, std::less<>>{"cancel"}));
    handle_shortcut_event(bare.app(), "cancel", "escape", true);
    EXPECT_EQ(logs.count(log::Level::Warn, "AudioRecordingManager is not initialized"), 1u);
    EXPECT_TRUE(bare.calls().calls().empty());
}

TEST_F(ShortcutDispatch, AnIdWithoutActionWarnsOncePerPressAndRelease) {
    wim_dax::test::LogCapture logs;
    press("foo", "command+j");
    release("foo", "command+j");
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "No action defined in ACTION_MAP for shortcut ID 'foo'. Shortcut: "
                         "'command+j', Pressed: true"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "No action defined in ACTION_MAP for shortcut ID 'foo'. Shortcut: "
                         "'command+j', Pressed: false"),
              1u);
}

TEST_F(ShortcutDispatch, NothingHappensOnceShutdownHasBegun) {
    fixture_.app().begin_shutdown();
    wim_dax::test::LogCapture logs;
    press("transcribe");
    press("speak_selection");
    press("foo");
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(ShortcutDispatch, TheCancelBindingFollowsTheActiveBackEnd) {
    fixture_.change_settings([](settings::AppSettings& s) {
        settings::field::keyboard_implementation(s) = settings::KeyboardImplementation::Shell;
    });
    register_cancel_shortcut(fixture_.app());
    ASSERT_TRUE(fixture_.app().tasks().wait_idle(5s));
    ASSERT_TRUE(fixture_.shell_holds("escape"));
    EXPECT_TRUE(fixture_.shell().fire("escape", platform::keyboard::ShortcutState::Pressed));
    EXPECT_TRUE(calls().empty()) << "not recording";
    fixture_.recorder().recording = true;
    fixture_.shell().fire("escape", platform::keyboard::ShortcutState::Pressed);
    EXPECT_EQ(calls(), (std::vector<Call>{{"start", "cancel", "Escape", true}}));
    unregister_cancel_shortcut(fixture_.app());
    ASSERT_TRUE(fixture_.app().tasks().wait_idle(5s));
    EXPECT_FALSE(fixture_.shell_holds("escape"));
}

TEST_F(ShortcutDispatch, WithoutACancelBindingRecordingsRunWithoutOne) {
    fixture_.change_settings([](settings::AppSettings& s) {
        settings::field::keyboard_implementation(s) = settings::KeyboardImplementation::Shell;
        settings::field::bindings(s).erase("cancel");
    });
    wim_dax::test::LogCapture logs;
    register_cancel_shortcut(fixture_.app());
    unregister_cancel_shortcut(fixture_.app());
    ASSERT_TRUE(fixture_.app().tasks().wait_idle(5s));
    EXPECT_TRUE(fixture_.shell().registered().empty());
    EXPECT_TRUE(logs.records().empty());
}

}  // namespace
}  // namespace wim_dax::shortcut
