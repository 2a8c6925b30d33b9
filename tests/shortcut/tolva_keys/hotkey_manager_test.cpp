/*
 * Feeds key presses to a HotkeyManager through a synthetic key backend and checks which Pressed
 * and Released events come out. A test registers hotkeys by their text, presses and releases
 * keycodes on the backend, then collects the manager's events until it falls quiet. The bool from
 * press_key and release_key says whether the key goes on to the window, so reporting and
 * swallowing can be checked in one sequence. Ids start at 0 for a new manager, and the fixture
 * builds a new backend and manager for each test, so expected ids are plain small numbers.
 */
#include "shortcut/tolva_keys/hotkey_manager.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/keyboard/synthetic_key_backend.h"
#include "settled_events.h"
#include "support/x11_keycodes.h"

namespace wim_dax::shortcut::tolva_keys {
namespace {

using namespace std::chrono_literals;
using platform::keyboard::SyntheticKeyBackend;

using namespace wim_dax::test::keycodes;

HotkeyEvent pressed(std::uint32_t id) {
    return {HotkeyId{id}, HotkeyState::Pressed};
}
HotkeyEvent released(std::uint32_t id) {
    return {HotkeyId{id}, HotkeyState::Released};
}

class HotkeyManagerTest : public ::testing::Test {
protected:
    HotkeyManager& manager() { return *manager_; }

    HotkeyId add(std::string_view text) {
        // The parse result is dereferenced without a check, so callers must pass text that parses.
        auto id = manager_->register_hotkey(*Hotkey::parse(text));
        EXPECT_TRUE(id) << id.error().text();
        // A refused registration has already failed the test here; 999 lets it run on with an id
        // that matches none of the expected ones.
        return id.value_or(HotkeyId{999});
    }

    // Reading takes the events out of the manager, so a second call in a test sees just what
    // happened since the first.
    std::vector<HotkeyEvent> events() { return settled_events(*manager_); }

    std::shared_ptr<SyntheticKeyBackend> desktop_ = std::make_shared<SyntheticKeyBackend>();
    // Declared after desktop_ because members are initialised in declaration order and this
    // initialiser reads desktop_. The optional lets a test destroy the manager early with reset().
    std::optional<HotkeyManager> manager_ = [this] {
        auto created = HotkeyManager::create(desktop_);
        EXPECT_TRUE(created) << created.error().text();
        return std::optional<HotkeyManager>(std::move(*created));
    }();
};

TEST_F(HotkeyManagerTest, IdsCountUpAndAreNeverReused) {
    EXPECT_EQ(add("ctrl+a").value, 0u);
    EXPECT_EQ(add("ctrl+b").value, 1u);
    ASSERT_TRUE(manager().unregister_hotkey(HotkeyId{0}));
    // The text is free again after the removal, but its number is not: 0 and 1 were handed out, so
    // the next id is 2.
    EXPECT_EQ(add("ctrl+a").value, 2u);
}

TEST_F(HotkeyManagerTest, RefusesTheSameHotkeyTwiceAndUnknownIds) {
    add("ctrl+a");
    // Duplicates are found on the parsed hotkey, not on the spelling, and the error shows the
    // normal form Ctrl+A.
    const auto again = manager().register_hotkey(*Hotkey::parse("control+A"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), "Hotkey already registered: Ctrl+A (id: HotkeyId(0))");
    const auto missing = manager().unregister_hotkey(HotkeyId{7});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "Hotkey with id HotkeyId(7) not found");
}

TEST_F(HotkeyManagerTest, OnePressAndOneReleaseHoweverLongTheKeyIsHeld) {
    add("ctrl+a");
    EXPECT_TRUE(desktop_->press_key(kCtrlLeft)) << "control passes";
    EXPECT_FALSE(desktop_->press_key(kA));
    // With the first press this makes six presses of A and one release, from which a single
    // Pressed and a single Released must result.
    for (int repeat = 0; repeat < 5; ++repeat) {
        desktop_->press_key(kA);  // auto-repeat
    }
    EXPECT_FALSE(desktop_->release_key(kA));
    EXPECT_TRUE(desktop_->release_key(kCtrlLeft));
    EXPECT_EQ(events(), (std::vector<HotkeyEvent>{pressed(0), released(0)}));
}

TEST_F(HotkeyManagerTest, ReleasingANeededModifierFirstReleasesTheHotkeyThen) {
    add("ctrl+a");
    desktop_->press_key(kCtrlLeft);
    desktop_->press_key(kA);
    ASSERT_EQ(events(), (std::vector<HotkeyEvent>{pressed(0)}));
    // Without control the combination is no longer complete, so the Released event is due here;
    // letting go of A afterwards must not add a second one.
    desktop_->release_key(kCtrlLeft);
    EXPECT_EQ(events(), (std::vector<HotkeyEvent>{released(0)}));
    desktop_->release_key(kA);
    EXPECT_EQ(events(), std::vector<HotkeyEvent>{});
}

TEST_F(HotkeyManagerTest, AnExtraModifierMeansNoPress) {
    add("ctrl+a");
    desktop_->press_key(kShiftLeft);
    desktop_->press_key(kCtrlLeft);
    EXPECT_TRUE(desktop_->press_key(kA)) << "not the hotkey, so the window gets it";
    EXPECT_EQ(events(), std::vector<HotkeyEvent>{});
}

TEST_F(HotkeyManagerTest, AModifierOnlyHotkeyOfEitherSide) {
    add("shift");
    desktop_->press_key(kShiftLeft);
    EXPECT_EQ(events(), (std::vector<HotkeyEvent>{pressed(0)}));
    // The right shift goes down before the left comes up, so one side is held throughout and the
    // hotkey stays pressed. It ends when the last side is released.
    desktop_->press_key(kShiftRight);
    desktop_->release_key(kShiftLeft);
    EXPECT_EQ(events(), std::vector<HotkeyEvent>{});
    desktop_->release_key(kShiftRight);
    EXPECT_EQ(events(), (std::vector<HotkeyEvent>{released(0)}));
}

TEST_F(HotkeyManagerTest, SidedAndEitherSideHotkeysLiveSideBySide) {
    add("ctrl+a");
    add("CtrlLeft+A");
    desktop_->press_key(kCtrlLeft);
    desktop_->press_key(kA);
    desktop_->release_key(kA);
    desktop_->release_key(kCtrlLeft);
    auto left = events();
    // One key press completes both hotkeys, and the test does not depend on which of the two is
    // reported first. Sorting by state and then id gives a fixed order to compare.
    std::sort(left.begin(), left.end(), [](const HotkeyEvent& a, const HotkeyEvent& b) {
        return std::pair(a.state, a.id) < std::pair(b.state, b.id);
    });
    EXPECT_EQ(left, (std::vector<HotkeyEvent>{pressed(0), pressed(1), released(0), released(1)}));

    // The right control completes the either-side hotkey, id 0, but not CtrlLeft+A, id 1.
    desktop_->press_key(kCtrlRight);
    desktop_->press_key(kA);
    desktop_->release_key(kA);
    EXPECT_EQ(events(), (std::vector<HotkeyEvent>{pressed(0), released(0)}));
}

TEST_F(HotkeyManagerTest, AHotkeyRemovedWhileHeldGetsNoRelease) {
    add("ctrl+a");
    desktop_->press_key(kCtrlLeft);
    desktop_->press_key(kA);
    ASSERT_EQ(events(), (std::vector<HotkeyEvent>{pressed(0)}));
    ASSERT_TRUE(manager().unregister_hotkey(HotkeyId{0}));
    desktop_->release_key(kA);
    desktop_->release_key(kCtrlLeft);
    EXPECT_EQ(events(), std::vector<HotkeyEvent>{});
    // The same text can be registered again under the next id. The single grab checked below shows
    // that the removed hotkey left none behind.
    EXPECT_EQ(add("ctrl+a").value, 1u);
    EXPECT_TRUE(desktop_->grabs().size() == 1u);
}

TEST_F(HotkeyManagerTest, DroppingEndsBothThreads) {
    EXPECT_EQ(desktop_->open_sources(), 1u);
    const auto start = std::chrono::steady_clock::now();
    // The source must be closed by the time the destructor returns, and a thread stuck waiting for
    // keys would break the one second limit.
    manager_.reset();
    EXPECT_EQ(desktop_->open_sources(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(HotkeyManager, PassesOnTheListenersError) {
    auto nowhere = std::make_shared<SyntheticKeyBackend>(
        platform::keyboard::SyntheticKeyBackendOptions{.input_possible = false});
    const auto manager = HotkeyManager::create(nowhere);
    ASSERT_FALSE(manager);
    EXPECT_EQ(manager.error(), HotkeyError::accessibility_not_granted());
}

}  // namespace
}  // namespace wim_dax::shortcut::tolva_keys
