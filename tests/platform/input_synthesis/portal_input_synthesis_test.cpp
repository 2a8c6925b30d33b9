// Keys through the desktop portal's remote-desktop session, as the fake portal receives them.
#include "platform/input_synthesis/portal_input_synthesis.h"

#include <chrono>

#include <gtest/gtest.h>

#include "support/fake_desktop_portal.h"

namespace wim_dax::input_synthesis {
namespace {

using namespace std::chrono_literals;
namespace portal = platform::portal;

class PortalInputSynthesisTest : public test::PortalDesktopTest {
protected:
    // Starts the fake portal before connecting to the bus. The outcome of
    // RemoteDesktopSession::begin goes into the synthesis unchecked, so a refused session still
    // yields an object whose methods the tests can call.
    void begin(test::FakeDesktopPortal::Options options = {}) {
        start_portal(std::move(options));
        auto bus = portal::PortalBus::connect();
        ASSERT_TRUE(bus) << bus.error();
        synthesis_.emplace(portal::RemoteDesktopSession::begin(*bus, {}));
    }

    // Empty until begin() has run, because building it needs a session on the portal's bus.
    std::optional<PortalInputSynthesis> synthesis_;
};

TEST_F(PortalInputSynthesisTest, APasteHoldsControlAroundTheVPosition) {
    begin();
    ASSERT_TRUE(synthesis_->reaches_front_app());
    ASSERT_TRUE(synthesis_->press(NamedKey::Command));
    ASSERT_TRUE(synthesis_->click(kVKey));
    ASSERT_TRUE(synthesis_->release(NamedKey::Command));
    // The release of keycode 29 is the last call expected. Waiting for it first means the snapshot
    // below holds the whole sequence.
    ASSERT_TRUE(portal_->wait_for("keycode 29 up"));
    const std::string calls = portal_->calls();
    // Drops the session setup recorded before the first key and keeps everything after it, so a
    // surplus key call would fail the comparison.
    const auto keys = calls.substr(calls.find("keycode"));
    // Command goes out as evdev code 29, left Control, and V is code 47. The order matters: V must
    // go down and up while Control is still down.
    EXPECT_EQ(keys, "keycode 29 down\nkeycode 47 down\nkeycode 47 up\nkeycode 29 up\n");
}

TEST_F(PortalInputSynthesisTest, NamedKeysGoByTheirEvdevCodes) {
    begin();
    ASSERT_TRUE(synthesis_->reaches_front_app());
    const std::pair<Key, const char*> cases[] = {
        {NamedKey::Control, "keycode 29 down"},
        {NamedKey::Shift, "keycode 42 down"},
        {NamedKey::Return, "keycode 28 down"},
        {NamedKey::Insert, "keycode 110 down"},
        {kCKey, "keycode 46 down"},
    };
    // A click sends the key up as well, but the down line is enough here: the five codes differ,
    // so no line can be matched by an earlier key.
    for (const auto& [key, line] : cases) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(synthesis_->click(key));
        EXPECT_TRUE(portal_->wait_for(line));
    }
}

TEST_F(PortalInputSynthesisTest, TextGoesAsKeySymbolsBeyondLatin1Too) {
    begin();
    ASSERT_TRUE(synthesis_->reaches_front_app());
    ASSERT_TRUE(synthesis_->type_text("hé€\n"));
    ASSERT_TRUE(portal_->wait_for("keysym 0xff0d up"));
    const std::string calls = portal_->calls();
    // Latin-1 characters are their own key symbols (é is 0xe9), while later ones add 0x1000000 to
    // the code point: € is U+20AC, so 0x10020ac. The newline goes out as Return, 0xff0d.
    EXPECT_EQ(calls.substr(calls.find("keysym")),
              "keysym 0x68 down\nkeysym 0x68 up\nkeysym 0xe9 down\nkeysym 0xe9 up\n"
              "keysym 0x10020ac down\nkeysym 0x10020ac up\nkeysym 0xff0d down\nkeysym 0xff0d up\n");
}

TEST_F(PortalInputSynthesisTest, WithoutTheGrantNoKeyLeavesAndThePasteCannotReachTheApp) {
    begin({.deny = true});
    EXPECT_FALSE(synthesis_->reaches_front_app());
    const auto pressed = synthesis_->press(NamedKey::Command);
    ASSERT_FALSE(pressed);
    EXPECT_EQ(pressed.error(), "the remote-desktop session does not run");
    EXPECT_EQ(portal_->count("keycode"), 0u);
}

}  // namespace
}  // namespace wim_dax::input_synthesis
