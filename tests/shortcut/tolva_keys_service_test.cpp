/*
 * Tests TolvaKeysState, whose manager thread takes register and unregister requests and turns
 * hotkey events into calls on the application's dispatch. Tests send requests through state_, type
 * on the fixture's synthetic desktop, and compare the recorded calls or the reply texts. Keys are
 * handled on another thread, so the calls have to be waited for before they are compared. The
 * later tests cover the thread's end: by dropping the state, by an action that throws, and by a
 * start that fails.
 */
#include "shortcut/tolva_keys_service.h"

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "settings/field/bindings.h"
#include "shortcut/tolva_keys/hotkey_error.h"
#include "shortcut_fixture.h"
#include "support/log_capture.h"
#include "support/x11_keycodes.h"

namespace wim_dax::shortcut {
namespace {

using namespace std::chrono_literals;
using test::Call;

using namespace wim_dax::test::keycodes;

// The text fills both of the last two fields, so the stored binding has no second, differing text
// that a result could come from.
settings::ShortcutBinding binding(std::string id, std::string text) {
    return {std::move(id), "", "", text, text};
}

class TolvaKeys : public ::testing::Test {
protected:
    // The application state is registered before the start. The started state is also put into the
    // app, because the cancel functions are given just the app and have to find it there.
    TolvaKeys() {
        fixture_.register_application_state();
        auto started = TolvaKeysState::start(fixture_.app());
        EXPECT_TRUE(started) << started.error();
        state_ = *started;
        fixture_.app().tolva_keys.set(state_);
    }

    // Control goes down first and comes up last, so both the press and the release of the key
    // happen with control held.
    void ctrl_tap(std::uint32_t key) {
        desktop().press_key(kCtrlLeft);
        desktop().press_key(key);
        desktop().release_key(key);
        desktop().release_key(kCtrlLeft);
    }

    platform::keyboard::SyntheticKeyBackend& desktop() { return fixture_.desktop(); }
    std::vector<Call> calls_after(std::size_t count) {
        // This returns once enough calls have arrived. The short sleep after it gives surplus
        // calls time to show up, so that comparing the whole list catches them.
        fixture_.calls().wait_for(count, 2s);
        std::this_thread::sleep_for(50ms);  // and nothing more
        return fixture_.calls().calls();
    }

    test::ShortcutApp fixture_;
    std::shared_ptr<TolvaKeysState> state_;
};

TEST_F(TolvaKeys, PressesAndReleasesReachTheDispatchWithTheTextAsRegistered) {
    // The calls must carry "CTRL + a" as it was written, not the normal form Ctrl+A. The two ids
    // also take different routes: transcribe gives input calls, speak_selection gives start and
    // stop.
    ASSERT_TRUE(state_->register_shortcut(binding("transcribe", "CTRL + a")));
    ASSERT_TRUE(state_->register_shortcut(binding("speak_selection", "ctrl+b")));
    ctrl_tap(kA);
    ctrl_tap(kB);
    EXPECT_EQ(calls_after(4), (std::vector<Call>{{"input", "transcribe", "CTRL + a", true, true},
                                                 {"input", "transcribe", "CTRL + a", false, true},
                                                 {"start", "speak_selection", "ctrl+b", true},
                                                 {"stop", "speak_selection", "ctrl+b", false}}));
}

TEST_F(TolvaKeys, RegistrationRepliesWithTheManagersTexts) {
    const auto unparsable = state_->register_shortcut(binding("transcribe", "ctrl+xyz"));
    EXPECT_EQ(unparsable.error(), "Failed to parse hotkey 'ctrl+xyz': Unknown key: xyz");

    ASSERT_TRUE(state_->register_shortcut(binding("transcribe", "ctrl+a")));
    // Another binding id with the same hotkey is refused, whatever the spelling. The id in the
    // text is the manager's number for the first hotkey, not a binding id.
    const auto taken = state_->register_shortcut(binding("speak_selection", "control+A"));
    EXPECT_EQ(taken.error(),
              "Failed to register hotkey: Hotkey already registered: Ctrl+A (id: HotkeyId(0))");
    // An id that was never registered counts as success, so callers need not track what is
    // registered.
    EXPECT_TRUE(state_->unregister_shortcut("never_registered"));

    ctrl_tap(kA);
    EXPECT_EQ(calls_after(2), (std::vector<Call>{{"input", "transcribe", "ctrl+a", true, true},
                                                 {"input", "transcribe", "ctrl+a", false, true}}))
        << "the first binding keeps working";
}

TEST_F(TolvaKeys, RegisteringABindingAgainReplacesItsHotkey) {
    ASSERT_TRUE(state_->register_shortcut(binding("transcribe", "ctrl+a")));
    // A known binding id gives up its old hotkey for the new one. The tap of ctrl+a below must
    // leave no call, so the two calls both come from ctrl+b.
    ASSERT_TRUE(state_->register_shortcut(binding("transcribe", "ctrl+b")));
    EXPECT_TRUE(desktop().grabs().size() == 1u) << "the old hotkey was released";
    ctrl_tap(kA);
    ctrl_tap(kB);
    EXPECT_EQ(calls_after(2), (std::vector<Call>{{"input", "transcribe", "ctrl+b", true, true},
                                                 {"input", "transcribe", "ctrl+b", false, true}}));

    // A refused replacement brings the old hotkey back.
    ASSERT_TRUE(state_->register_shortcut(binding("speak_selection", "ctrl+c")));
    // ctrl+c belongs to speak_selection, so this fails after transcribe already had a working
    // hotkey. That hotkey must still work afterwards.
    const auto refused = state_->register_shortcut(binding("transcribe", "ctrl+c"));
    ASSERT_FALSE(refused);
    // Without clearing, the two calls recorded earlier would already satisfy the wait for two and
    // stay in the list.
    fixture_.calls().clear();
    ctrl_tap(kB);
    EXPECT_EQ(calls_after(2), (std::vector<Call>{{"input", "transcribe", "ctrl+b", true, true},
                                                 {"input", "transcribe", "ctrl+b", false, true}}));
    ASSERT_TRUE(state_->register_shortcut(binding("transcribe", "ctrl+b"))) << "the same again";
}

TEST_F(TolvaKeys, UnregisteringEndsTheBindingsEvents) {
    ASSERT_TRUE(state_->register_shortcut(binding("transcribe", "ctrl+a")));
    ASSERT_TRUE(state_->unregister_shortcut("transcribe"));
    EXPECT_TRUE(desktop().press_key(kCtrlLeft));
    // The check comes straight after the request, so the hotkey has to be gone by the time
    // unregister_shortcut returns.
    EXPECT_TRUE(desktop().press_key(kA)) << "no longer swallowed";
    EXPECT_EQ(calls_after(0), std::vector<Call>{});
}

TEST_F(TolvaKeys, CancelJobsFollowTheStoredCancelBinding) {
    fixture_.recorder().recording = true;
    register_tolva_keys_cancel_shortcut(fixture_.app());
    // The stored binding is escape. It must be swallowed as soon as the register function returns,
    // with no wait in between.
    EXPECT_FALSE(desktop().press_key(kEscape));
    desktop().release_key(kEscape);
    // The tap gives one call, for the press; the release of the cancel key is not passed on as a
    // stop.
    EXPECT_EQ(calls_after(1), (std::vector<Call>{{"start", "cancel", "escape", true}}));
    unregister_tolva_keys_cancel_shortcut(fixture_.app());
    EXPECT_TRUE(desktop().press_key(kEscape));

    // With no cancel binding in the settings both functions have nothing to work on. They must
    // leave the grabs alone and write nothing to the log.
    fixture_.change_settings(
        [](settings::AppSettings& s) { settings::field::bindings(s).erase("cancel"); });
    wim_dax::test::LogCapture logs;
    register_tolva_keys_cancel_shortcut(fixture_.app());
    unregister_tolva_keys_cancel_shortcut(fixture_.app());
    EXPECT_TRUE(desktop().grabs().empty());
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(TolvaKeys, DroppingTheStateStopsTheManagerThreadAndItsListener) {
    ASSERT_TRUE(state_->register_shortcut(binding("transcribe", "ctrl+a")));
    EXPECT_EQ(desktop().open_sources(), 1u);
    // The state has two owners, the app's slot and state_. Its destructor runs when the second
    // lets go, and by then the listener's source must be closed and its grabs gone.
    fixture_.app().tolva_keys.take();
    state_.reset();
    EXPECT_EQ(desktop().open_sources(), 0u);
    EXPECT_TRUE(desktop().grabs().empty());
}

// An action map whose one action waits until the test lets it go and then fails, so that the
// manager thread ends while a request is queued behind the event.
class FailingAction final : public ShortcutActions {
public:
    bool contains(std::string_view id) const override { return id == "speak_selection"; }
    void run(const std::string&, const std::string&, bool is_pressed) override {
        // A promise can be set just once, so a release must not get as far as entered.
        if (!is_pressed) {
            return;
        }
        entered.set_value();
        go.get_future().wait();
        // The exception leaves the manager thread's event handling and ends that thread, which is
        // the condition the test needs.
        throw std::runtime_error("the action broke");
    }

    std::promise<void> entered;
    std::promise<void> go;
};

TEST_F(TolvaKeys, RequestsToAManagerThreadThatEndedFail) {
    auto failing = std::make_shared<FailingAction>();
    fixture_.app().actions.set(failing);
    ASSERT_TRUE(state_->register_shortcut(binding("speak_selection", "ctrl+a")));
    // The keys are typed on a thread of their own, which leaves this one free to queue a request
    // and then let the action go.
    std::thread presser([&] { ctrl_tap(kA); });
    failing->entered.get_future().wait();
    // By now the action is running and the manager thread cannot answer. Registering waits for a
    // reply, so it has to run apart from the thread that will release the action.
    auto queued = std::async(std::launch::async, [&] {
        return state_->register_shortcut(binding("transcribe", "ctrl+b"));
    });
    // The request must be sent before the thread ends. Sent later, it would fail with the send
    // error instead of the missing reply.
    std::this_thread::sleep_for(200ms);  // the request is queued behind the running event
    failing->go.set_value();
    presser.join();
    EXPECT_EQ(queued.get().error(), "Failed to receive register response");
    // The two failures are told apart: the queued request was accepted but never answered, while
    // this one finds no thread left to take it.
    EXPECT_EQ(state_->register_shortcut(binding("transcribe", "ctrl+b")).error(),
              "Failed to send register command");
    EXPECT_EQ(state_->unregister_shortcut("transcribe").error(),
              "Failed to send unregister command");
}

TEST(TolvaKeysStart, WithoutADesktopTheStartFailsAndLeavesNothingBehind) {
    test::ShortcutApp fixture({.key_input_possible = false});
    wim_dax::test::LogCapture logs;
    const auto started = TolvaKeysState::start(fixture.app());
    ASSERT_FALSE(started);
    // The manager's reason is added behind the prefix, and the same failure is logged once as an
    // error.
    EXPECT_EQ(started.error(), "Failed to create HotkeyManager: " +
                                   tolva_keys::HotkeyError::accessibility_not_granted().text());
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to create HotkeyManager"), 1u);
    EXPECT_FALSE(fixture.app().tolva_keys.present());
    EXPECT_EQ(fixture.desktop().open_sources(), 0u);
}

// A key source whose check throws, so that the manager thread ends without a report.
class ThrowingBackend final : public platform::keyboard::KeyInputBackend {
public:
    // Throwing, instead of returning false, means the manager thread ends without handing an error
    // to the waiting start.
    bool global_input_possible() override { throw std::runtime_error("no keyboard here"); }
    std::expected<std::unique_ptr<platform::keyboard::KeyInputSource>, std::string> open()
        override {
        return std::unexpected(std::string("unused"));
    }
};

TEST(TolvaKeysStart, AManagerThreadThatEndsWithoutReportingFailsTheStart) {
    wim_dax::test::TempHome home;
    settings::SettingsService settings({.store_path = [&] {
        return std::expected<std::filesystem::path, std::string>(home.data_dir() / "s.json");
    }});
    wim_dax::test::EventRecorder events;
    test::WindowEventRecorder windows;
    platform::keyboard::HeadlessShortcutService shell;
    // Declared last, so it is destroyed first, before the services it was built from.
    AppHandle app({settings, events, windows, shell, std::make_shared<ThrowingBackend>()});
    const auto started = TolvaKeysState::start(app);
    ASSERT_FALSE(started);
    // The start must notice the silent end and not wait for ever. Its text differs from the one
    // for a reported error, since there is no reason to pass on.
    EXPECT_EQ(started.error(), "TolvaKeys manager thread failed to initialize");
}

}  // namespace
}  // namespace wim_dax::shortcut
