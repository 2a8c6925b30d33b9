// The listener and the hotkey manager over the X key source on a private Xvfb: what is
// reported, and what still reaches the focused window.

#include <thread>

#include <fmt/core.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/x11/x11_key_source.h"
#include "settled_events.h"
#include "shortcut/tolva_keys/hotkey_manager.h"
#include "shortcut/tolva_keys/keyboard_listener.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::shortcut::tolva_keys {
namespace {

using namespace std::chrono_literals;
using wim_dax::test::FocusedWindow;
using wim_dax::test::XClient;

using namespace wim_dax::test::keycodes;

// A test types through client_ as a user would, while window_ holds the focus and records the
// presses that still reach it. The manager listens through backend_, so a swallowed key shows up
// in events() and is absent from the window.
class KeyboardListenerX11 : public wim_dax::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // A skip in the base class returns from the base SetUp alone, so without this check the
        // code below would go on without a server.
        if (IsSkipped()) {
            return;
        }
        auto client = XClient::open();
        ASSERT_TRUE(client) << client.error();
        client_ = std::move(*client);
        window_.emplace(*client_);
    }
    void TearDown() override {
        // The manager stops listening while the server is still up. The window was made on
        // *client_ and so goes before it, and the base class takes its turn last.
        manager_.reset();
        window_.reset();
        client_.reset();
        XvfbTest::TearDown();
    }

    // The ASSERT macros return from the enclosing function, which is why this helper is void. Ids
    // follow the order of the list, so the first text gets id 0.
    void start_manager(std::initializer_list<std::string_view> hotkeys) {
        auto created = HotkeyManager::create(backend_);
        ASSERT_TRUE(created) << created.error().text();
        manager_.emplace(std::move(*created));
        for (std::string_view text : hotkeys) {
            auto id = manager_->register_hotkey(*Hotkey::parse(text));
            ASSERT_TRUE(id) << id.error().text();
        }
    }

    std::vector<HotkeyEvent> events() { return settled_events(*manager_); }

    std::shared_ptr<platform::x11::X11KeyBackend> backend_ =
        std::make_shared<platform::x11::X11KeyBackend>();
    std::unique_ptr<XClient> client_;
    std::optional<FocusedWindow> window_;
    std::optional<HotkeyManager> manager_;
};

// Both constants carry id 0, so they fit tests that register a single hotkey.
const HotkeyEvent kPressed{HotkeyId{0}, HotkeyState::Pressed};
const HotkeyEvent kReleased{HotkeyId{0}, HotkeyState::Released};

TEST_F(KeyboardListenerX11, ARegisteredHotkeyIsReportedAndKeptFromTheFocusedWindow) {
    start_manager({"ctrl+a"});
    client_->chord({kCtrlLeft, kA});
    EXPECT_THAT(events(), testing::ElementsAre(kPressed, kReleased));
    // Control went down before the hotkey was complete, so the window sees it; A is the key that
    // was kept back.
    EXPECT_THAT(window_->presses(100ms), testing::ElementsAre(kCtrlLeft));

    const struct {
        std::vector<unsigned> chord;
        std::vector<unsigned> typed;
    } passing[] = {
        {{kCtrlLeft, kB}, {kCtrlLeft, kB}},                          // another key
        {{kA}, {kA}},                                                // the key alone
        {{kCtrlLeft, kShiftLeft, kA}, {kCtrlLeft, kShiftLeft, kA}},  // an extra modifier
    };
    // presses returns what arrived since the call before, so the control press from an earlier
    // chord does not show up again in the next comparison.
    for (const auto& [chord, typed] : passing) {
        client_->chord(chord);
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(window_->presses(100ms), typed);
    }
}

TEST_F(KeyboardListenerX11, TheOtherSideOfASidedModifierStillTypes) {
    start_manager({"ctrlleft+a"});
    // The order matters: this chord must come through complete although a hotkey on control and A
    // is active for the other side.
    client_->chord({kCtrlRight, kA});
    EXPECT_TRUE(events().empty());
    EXPECT_THAT(window_->presses(150ms), testing::ElementsAre(kCtrlRight, kA));

    client_->chord({kCtrlLeft, kA});
    EXPECT_THAT(events(), testing::ElementsAre(kPressed, kReleased));
    EXPECT_THAT(window_->presses(100ms), testing::ElementsAre(kCtrlLeft));
}

TEST_F(KeyboardListenerX11, AModifierOnlyHotkeyLetsTheKeysTypedWhileItIsHeldThrough) {
    start_manager({"cmdright"});
    client_->press(kSuperRight);
    // B is typed while the hotkey is held, and the window must get it. The command press is
    // swallowed, so B is the one press the window records.
    client_->chord({kB});
    client_->release(kSuperRight);
    EXPECT_THAT(events(), testing::ElementsAre(kPressed, kReleased));
    EXPECT_THAT(window_->presses(100ms), testing::ElementsAre(kB));
}

TEST_F(KeyboardListenerX11, ReportsModifierSidesAndTheCapsLockState) {
    auto listener = KeyboardListener::create(nullptr, backend_);
    ASSERT_TRUE(listener) << listener.error().text();
    client_->chord({kCtrlRight, kA});
    // The first tap turns the lock on and the second turns it off, so each gives one event: down,
    // then up.
    client_->chord({kCapsLock});
    client_->chord({kCapsLock});

    std::vector<std::string> seen;
    while (auto event = listener->recv_timeout(300ms)) {
        // The three parts are held modifiers, key name or a dash, and direction. With no modifier
        // held the first part is empty, which leaves the leading space in " - up".
        seen.push_back(fmt::format("{} {} {}", event->modifiers.display(),
                                   event->key ? std::string(event->key->name()) : "-",
                                   event->is_key_down ? "down" : "up"));
    }
    EXPECT_THAT(seen, testing::ElementsAre("CtrlRight - down", "CtrlRight A down", "CtrlRight A up",
                                           " - up", " CapsLock down", " CapsLock up"));
}

TEST_F(KeyboardListenerX11, ALostXConnectionClosesTheChannel) {
    auto listener = KeyboardListener::create(nullptr, backend_);
    ASSERT_TRUE(listener) << listener.error().text();
    // The test's own window and connection are closed first, so the kill does not cut them off
    // while they are in use.
    window_.reset();
    client_.reset();
    server_->kill();
    auto ended = listener->recv_timeout(2s);
    // Events still in the channel are read away first. The loop ends on a timeout too, so the
    // check after it has to ask for Closed by name.
    while (ended) {
        ended = listener->recv_timeout(2s);
    }
    EXPECT_EQ(ended.error(), threads::RecvError::Closed);
}

}  // namespace
}  // namespace wim_dax::shortcut::tolva_keys
