#include "platform/input_synthesis/hands_off.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input_synthesis/input_synthesis.h"

namespace wim_dax::input_synthesis {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kCtrl = 37;
constexpr std::uint32_t kAlt = 64;
constexpr std::uint32_t kSpace = 65;

// A keyboard whose keys are held by the user: `let_go_after` asks later they are up. A release
// lets go of a held modifier only where the synthetic device holds it.
class HeldKeyboard final : public InputSynthesis {
public:
    HeldKeyboard(HeldKeys held, int let_go_after, bool releases_reach)
        : held_(std::move(held)), let_go_after_(let_go_after), releases_reach_(releases_reach) {}

    std::expected<void, std::string> press(Key key) override {
        steps.push_back("press " + std::to_string(std::get<RawKey>(key).code));
        return {};
    }
    std::expected<void, std::string> release(Key key) override {
        const auto code = std::get<RawKey>(key).code;
        steps.push_back("release " + std::to_string(code));
        if (releases_reach_)
            std::erase(held_.modifiers, code);
        return {};
    }
    std::expected<void, std::string> type_text(std::string_view) override { return {}; }
    std::optional<PointerPosition> pointer_position() override { return std::nullopt; }
    std::optional<HeldKeys> held_keys() override {
        ++asked;
        if (!tells_)
            return std::nullopt;
        if (let_go_after_ >= 0 && asked > let_go_after_)
            return HeldKeys{};
        return held_;
    }

    bool tells_ = true;
    int asked = 0;
    std::vector<std::string> steps;

private:
    HeldKeys held_;
    int let_go_after_;
    bool releases_reach_;
};

struct Case {
    const char* name;
    HeldKeys held;
    int let_go_after;  // -1: held past the deadline
    bool releases_reach;
    bool keys_held;
    std::vector<std::uint32_t> lifted;
    std::vector<std::string> steps;  // when the hold ends
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class HandsOffCases : public ::testing::TestWithParam<Case> {};

TEST_P(HandsOffCases, KeysWaitLiftAndComeBackAsTheUserHoldsThem) {
    const Case& c = GetParam();
    HeldKeyboard keyboard(c.held, c.let_go_after, c.releases_reach);
    // A deadline far off for the cases whose keys are let go, so that only the keyboard decides.
    const auto deadline = HandsOffClock::now() + (c.let_go_after >= 0 ? 60s : 30ms);
    {
        const HandsOff hands = HandsOff::take(keyboard, deadline);
        EXPECT_EQ(hands.keys_held(), c.keys_held);
        EXPECT_EQ(hands.lifted(), c.lifted);
    }
    EXPECT_EQ(keyboard.steps, c.steps);
    if (c.let_go_after >= 0)
        EXPECT_EQ(keyboard.asked, c.let_go_after + 1);
}

INSTANTIATE_TEST_SUITE_P(
    HandsOff, HandsOffCases,
    ::testing::Values(
        Case{"NothingHeldSendsAtOnce", {}, 0, true, false, {}, {}},
        Case{"ChordLetGoInTimeIsWaitedFor", {{kCtrl, kAlt}, {kSpace}}, 5, true, false, {}, {}},
        // The synthetic device held them: let go for the keys, pressed again after, last first.
        Case{"ModifiersHeldPastTheDeadlineAreLiftedAndRestored",
             {{kCtrl, kAlt}, {}},
             -1,
             true,
             false,
             {kCtrl, kAlt},
             {"release 37", "release 64", "press 64", "press 37"}},
        // The user's own keyboard holds them: the releases change nothing, so nothing is pressed
        // again and no key may be sent.
        Case{"ModifiersOfAnotherKeyboardStayHeldAndAreNeverPressed",
             {{kCtrl}, {}},
             -1,
             false,
             true,
             {},
             {"release 37"}},
        // A grabbed key keeps every key for its grabber, and its shortcut's modifiers are left
        // held: letting go of them would end the shortcut's hold.
        Case{"AKeyHeldPastTheDeadlineKeepsTheKeysAndLeavesTheModifiers",
             {{kAlt}, {kSpace}},
             -1,
             true,
             true,
             {},
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandsOff, ADesktopThatTellsNoKeysIsNotWaitedFor) {
    HeldKeyboard keyboard({{kCtrl}, {}}, -1, true);
    keyboard.tells_ = false;
    const HandsOff hands = HandsOff::take(keyboard, HandsOffClock::now() + 60s);
    EXPECT_FALSE(hands.keys_held());
    EXPECT_EQ(keyboard.asked, 1);
    EXPECT_TRUE(keyboard.steps.empty());
}

TEST(HandsOff, TheStateWaitsWithoutKeepingTheKeysAndLocksOnceTheyAreUp) {
    auto created = std::make_unique<HeldKeyboard>(HeldKeys{{kCtrl}, {kSpace}}, 3, true);
    HeldKeyboard* keyboard = created.get();
    InputSynthesisState state([&]() -> std::expected<std::unique_ptr<InputSynthesis>, std::string> {
        return std::move(created);
    });
    state.wait_for_hands_off(HandsOffClock::now() + 60s);
    EXPECT_EQ(keyboard->asked, 4);
    // The lock finds the keys up already: it neither waits nor lifts.
    const auto guard = state.lock(HandsOffClock::now() + 60s);
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_FALSE(guard->keys_held());
    EXPECT_EQ(keyboard->asked, 5);
    EXPECT_TRUE(keyboard->steps.empty());
}

}  // namespace
}  // namespace wim_dax::input_synthesis
