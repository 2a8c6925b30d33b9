/*
 * Checks which KeyboardEvents a KeyboardListener delivers for keys and buttons pressed on a
 * synthetic backend, which keys it keeps from the window, and how it fails. Tests act on desktop_,
 * then drain the listener's channel and compare the complete list, so an extra event fails as well
 * as a missing one. Hotkeys to swallow come from a BlockingSet shared by the test and the
 * listener. The listener takes up changes to that set in its own time, so a test has to wait for
 * the grabs or for the applied version before it types.
 */
#include "shortcut/tolva_keys/keyboard_listener.h"

#include <gtest/gtest.h>

#include "platform/keyboard/synthetic_key_backend.h"
#include "support/x11_keycodes.h"

namespace wim_dax::shortcut::tolva_keys {
namespace {

using namespace std::chrono_literals;
using platform::keyboard::KeyInput;
using platform::keyboard::SyntheticKeyBackend;
using M = Modifiers;

using namespace wim_dax::test::keycodes;

// The first field is the modifier that changed and the second is what is held after the change.
// Releasing the left shift while the right is down gives SHIFT_LEFT, held SHIFT_RIGHT, down false.
KeyboardEvent modifier_event(std::uint32_t flag, std::uint32_t held, bool down) {
    return {Modifiers(flag), Modifiers(held), std::nullopt, down};
}

// A key or button event names no changed modifier, just the modifiers held while it happened.
KeyboardEvent key_event(Key key, std::uint32_t held, bool down) {
    return {std::nullopt, Modifiers(held), key, down};
}

class KeyboardListenerTest : public ::testing::Test {
protected:
    // A test that passes a set keeps its own pointer to it, so it can add and erase hotkeys while
    // the listener is running.
    KeyboardListener listen(std::shared_ptr<BlockingSet> blocking = nullptr) {
        auto listener = KeyboardListener::create(std::move(blocking), desktop_);
        EXPECT_TRUE(listener) << listener.error().text();
        return std::move(*listener);
    }

    // The events the listener delivers until it has been quiet for a moment.
    static std::vector<KeyboardEvent> drain(KeyboardListener& listener) {
        std::vector<KeyboardEvent> events;
        // The 150 ms start anew after each event. A timeout and a closed channel both end the
        // loop, so drain cannot tell them apart; tests that care call recv_timeout themselves.
        while (auto event = listener.recv_timeout(150ms)) {
            events.push_back(*event);
        }
        return events;
    }

    std::shared_ptr<SyntheticKeyBackend> desktop_ = std::make_shared<SyntheticKeyBackend>();
};

TEST_F(KeyboardListenerTest, TracksEachSideOfAModifier) {
    auto listener = listen();
    desktop_->press_key(kShiftLeft);
    desktop_->press_key(kShiftRight);
    desktop_->release_key(kShiftLeft);
    EXPECT_EQ(drain(listener),
              (std::vector<KeyboardEvent>{
                  modifier_event(M::SHIFT_LEFT, M::SHIFT_LEFT, true),
                  modifier_event(M::SHIFT_RIGHT, M::SHIFT_LEFT | M::SHIFT_RIGHT, true),
                  modifier_event(M::SHIFT_LEFT, M::SHIFT_RIGHT, false),
              }));
}

TEST_F(KeyboardListenerTest, MissedModifierPressesAndReleasesFollowTheDesktop) {
    desktop_->press_key_unseen(kCtrlRight);  // held before the listener started
    auto listener = listen();
    // No event told which control key went down, so A is expected with CTRL_LEFT although the
    // right key is the one held. The missed press itself is not reported afterwards.
    desktop_->press_key(kA);
    desktop_->release_key(kA);
    desktop_->press_key(kSuperRight);
    desktop_->release_key_unseen(kSuperRight);  // its release got lost
    desktop_->release_key_unseen(kCtrlRight);
    // The lost releases give no events of their own. The next input corrects the state: the middle
    // button arrives with held 0, so neither control nor command is still counted as down.
    desktop_->press_button(2);
    EXPECT_EQ(drain(listener), (std::vector<KeyboardEvent>{
                                   key_event(Key::A, M::CTRL_LEFT, true),
                                   key_event(Key::A, M::CTRL_LEFT, false),
                                   modifier_event(M::CMD_RIGHT, M::CTRL_LEFT | M::CMD_RIGHT, true),
                                   key_event(Key::MouseMiddle, 0, true),
                               }));
}

TEST_F(KeyboardListenerTest, ATrackedRightSideStaysRight) {
    auto listener = listen();
    // Here the press was seen, so its side is known and A carries CTRL_RIGHT, unlike the missed
    // press in the test above.
    desktop_->press_key(kCtrlRight);
    desktop_->press_key(kA);
    EXPECT_EQ(drain(listener), (std::vector<KeyboardEvent>{
                                   modifier_event(M::CTRL_RIGHT, M::CTRL_RIGHT, true),
                                   key_event(Key::A, M::CTRL_RIGHT, true),
                               }));
}

TEST_F(KeyboardListenerTest, ClicksNeedAModifierOnlyForTheTwoMainButtons) {
    auto listener = listen();
    // With no modifier held, buttons 1 and 3 are left out while 2, 8 and 9 arrive as MouseMiddle,
    // MouseX1 and MouseX2. Buttons 4, 5 and 10 give no event.
    for (std::uint32_t button : {1u, 3u, 2u, 8u, 9u, 4u, 5u, 10u}) {
        desktop_->press_button(button);
    }
    desktop_->press_key(kSuperLeft);
    desktop_->press_button(1);
    // The release is reported because command is held now, even though the earlier press of button
    // 3 was dropped for want of a modifier.
    desktop_->release_button(3);
    EXPECT_EQ(drain(listener), (std::vector<KeyboardEvent>{
                                   key_event(Key::MouseMiddle, 0, true),
                                   key_event(Key::MouseX1, 0, true),
                                   key_event(Key::MouseX2, 0, true),
                                   modifier_event(M::CMD_LEFT, M::CMD_LEFT, true),
                                   key_event(Key::MouseLeft, M::CMD_LEFT, true),
                                   key_event(Key::MouseRight, M::CMD_LEFT, false),
                               }));
}

TEST_F(KeyboardListenerTest, CapsLockReportsItsStateAndUnknownKeysNothing) {
    auto listener = listen();
    // The lock state changes between press and release, as it is set by hand here. Two full taps
    // must give two events, not four: down stands for the lock turned on and up for the lock
    // turned off.
    desktop_->press_key(66);
    desktop_->set_caps_lock(true);
    desktop_->release_key(66);
    desktop_->press_key(66);
    desktop_->set_caps_lock(false);
    desktop_->release_key(66);
    desktop_->press_key(121);  // a key the key table does not know (volume mute)
    desktop_->press_key(255);
    EXPECT_EQ(drain(listener), (std::vector<KeyboardEvent>{
                                   key_event(Key::CapsLock, 0, true),
                                   key_event(Key::CapsLock, 0, false),
                               }));
}

TEST_F(KeyboardListenerTest, SwallowsTheKeysOfABlockedHotkeyAndReportsThem) {
    auto blocking = std::make_shared<BlockingSet>();
    auto listener = listen(blocking);
    blocking->insert(*Hotkey::parse("CtrlLeft+A"));
    // Typing before the grab is in place would let A through and make the test depend on timing.
    // The grab names control without a side, so CtrlLeft and CtrlRight have to be told apart when
    // the key arrives.
    ASSERT_TRUE(desktop_->wait_for_grabs({{kA, platform::keyboard::kControlMask}}, 2s));

    EXPECT_TRUE(desktop_->press_key(kCtrlLeft)) << "the modifier itself passes";
    EXPECT_FALSE(desktop_->press_key(kA)) << "swallowed";
    EXPECT_FALSE(desktop_->release_key(kA)) << "its release goes with it";
    EXPECT_TRUE(desktop_->release_key(kCtrlLeft));
    // The right control satisfies the grab's mask but not the hotkey, so A must be handed on to
    // the window. The key stays down, which makes the later B a Ctrl+B.
    EXPECT_TRUE(desktop_->press_key(kCtrlRight));
    EXPECT_TRUE(desktop_->press_key(kA)) << "right control is not CtrlLeft";
    EXPECT_TRUE(desktop_->release_key(kA));
    EXPECT_TRUE(desktop_->press_key(kB)) << "Ctrl+B is no hotkey";
    // The eight are control down, A down, A up, control up, right control down, A down, A up and B
    // down. Swallowing a key does not hide it from the listener's reader.
    EXPECT_EQ(drain(listener).size(), 8u) << "every key is still reported";
}

TEST_F(KeyboardListenerTest, ASwallowedModifierPressLetsTheFollowingKeysThrough) {
    auto blocking = std::make_shared<BlockingSet>();
    auto listener = listen(blocking);
    const auto version = blocking->insert(*Hotkey::parse("rcmd"));
    // insert returns the set's version after the change, and waiting for that version means the
    // listener has acted on this hotkey.
    ASSERT_TRUE(blocking->wait_applied(version, 2s));
    // A hotkey that is one sided modifier needs a grab on that key alone, with no other modifier
    // in the mask.
    EXPECT_EQ(desktop_->grabs(), (std::set<platform::keyboard::KeyGrab>{{kSuperRight, 0}}));

    EXPECT_FALSE(desktop_->press_key(kSuperRight));
    // A typed with command held is not the hotkey. If the swallowed press also held back the keys
    // after it, typing would stop until command was released.
    EXPECT_TRUE(desktop_->press_key(kA));
    EXPECT_TRUE(desktop_->release_key(kA));
    EXPECT_TRUE(desktop_->release_key(kSuperRight)) << "releases are never swallowed";
    EXPECT_TRUE(desktop_->press_key(kSuperLeft)) << "the left command key is another key";
}

TEST_F(KeyboardListenerTest, GrabsFollowTheBlockingSet) {
    auto blocking = std::make_shared<BlockingSet>();
    auto listener = listen(blocking);
    const Hotkey shift_cmd = *Hotkey::parse("shift+cmd");
    // Either key may be pressed last, and each has two sides, so this one hotkey needs four grabs:
    // both shift keys with the command mask and both command keys with the shift mask.
    blocking->insert(shift_cmd);
    blocking->insert(*Hotkey::parse("option+command+r"));
    blocking->insert(*Hotkey::parse("fn+space"));  // X reports no fn: nothing to grab
    // Waiting for the version of the last insert covers the earlier ones too. The mouse hotkey
    // adds no key grab, so the five expected come from shift+cmd with four and from the R hotkey
    // with one.
    const auto version = blocking->insert(*Hotkey::parse("ctrl+mouse1"));
    ASSERT_TRUE(blocking->wait_applied(version, 2s));
    using platform::keyboard::kMod1Mask;
    using platform::keyboard::kMod4Mask;
    using platform::keyboard::kShiftMask;
    EXPECT_EQ(desktop_->grabs(), (std::set<platform::keyboard::KeyGrab>{
                                     {kShiftLeft, kMod4Mask},
                                     {kShiftRight, kMod4Mask},
                                     {kSuperLeft, kShiftMask},
                                     {kSuperRight, kShiftMask},
                                     {27, kMod1Mask | kMod4Mask},
                                 }));
    // erase returns a version just like insert. Removing shift+cmd takes its four grabs away and
    // leaves the one for R.
    ASSERT_TRUE(blocking->wait_applied(blocking->erase(shift_cmd), 2s));
    EXPECT_EQ(desktop_->grabs().size(), 1u);
}

TEST(KeyboardListener, WithoutADesktopFailsBeforeAnyThreadStarts) {
    auto nowhere = std::make_shared<SyntheticKeyBackend>(
        platform::keyboard::SyntheticKeyBackendOptions{.input_possible = false});
    // The backend says that input is not possible, so creation must end before a source is opened.
    const auto listener = KeyboardListener::create(nullptr, nowhere);
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.error().kind(), HotkeyError::Kind::AccessibilityNotGranted);
    EXPECT_EQ(nowhere->open_sources(), 0u);
}

TEST(KeyboardListener, ASourceThatCannotOpenIsAnEventTapError) {
    auto broken =
        std::make_shared<SyntheticKeyBackend>(platform::keyboard::SyntheticKeyBackendOptions{
            .open_error = "Could not open the X display"});
    // Input is possible here but opening the source fails. The source's own text is kept behind
    // the listener's prefix, which gives a different error from the missing permission above.
    const auto listener = KeyboardListener::create(nullptr, broken);
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.error().text(), "Failed to create event tap: Could not open the X display");
}

TEST_F(KeyboardListenerTest, DroppingWaitsForTheThreadAndALostSourceClosesTheChannel) {
    {
        // The inner scope destroys the listener, so the count after it shows whether the
        // destructor waited for its thread.
        auto listener = listen();
        EXPECT_EQ(desktop_->open_sources(), 1u);
    }
    EXPECT_EQ(desktop_->open_sources(), 0u)
        << "the thread closed its source before the drop returned";

    auto listener = listen();
    desktop_->press_key(kA);
    desktop_->disconnect();
    const auto first = listener.recv_timeout(2s);
    ASSERT_TRUE(first) << "an event sent before the loss still arrives";
    // Closed has to differ from a timeout, or a reader would wait for ever on a source that is
    // gone. It comes after the queued event has been read.
    const auto after = listener.recv_timeout(2s);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), threads::RecvError::Closed);
    // try_recv has no error to return, so a closed channel looks the same as an empty one.
    EXPECT_EQ(listener.try_recv(), std::nullopt);
}

}  // namespace
}  // namespace wim_dax::shortcut::tolva_keys
