/*
 * Sends keys to a virtual X server and checks them from outside the synthesis: through a GTK entry
 * window that reports its keys and text, and through a second X client that reads or changes the
 * server's state. The fixture opens the synthesis once the server is up and drops it before the
 * base class tears down. A test opens its window or client first, sends keys, waits for the key
 * names it expects and reads the entry's text on closing. The last test does without the fixture,
 * since it needs DISPLAY to be unset.
 */
#include "platform/input_synthesis/xtest_input_synthesis.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/gtk_entry_window.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

#include <X11/Xlib.h>

namespace wim_dax::input_synthesis {
namespace {

using namespace std::chrono_literals;

// Returns the server's whole key table as one flat list with `per` symbols for each keycode, so
// comparing two lists shows any binding that was added or left behind. Keycodes 8 to 255 with 7
// symbols each would give 248 * 7 = 1736 entries.
std::vector<KeySym> keyboard_mapping(Display* display) {
    int min = 0;
    int max = 0;
    int per = 0;
    XDisplayKeycodes(display, &min, &max);
    // Xlib allocates this list and the caller frees it, hence the copy into a vector before XFree.
    KeySym* raw = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> mapping(raw, raw + (max - min + 1) * per);
    XFree(raw);
    return mapping;
}

class InputSynthesisXTest : public test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // A skip in the base SetUp returns from that function only, so without this check the
        // synthesis would be opened in a test that is already skipped.
        if (IsSkipped())
            return;
        auto opened = XTestInputSynthesis::open();
        ASSERT_TRUE(opened) << opened.error();
        synthesis_ = std::move(*opened);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the synthesis goes first, while the base class's session is
        // still there.
        synthesis_.reset();
        XvfbTest::TearDown();
    }

    std::unique_ptr<XTestInputSynthesis> synthesis_;
};

TEST_F(InputSynthesisXTest, TypesTextTheLayoutHasAndLacks) {
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    // Taken before any text is typed, so it is the table the server must come back to.
    const auto mapping_before = keyboard_mapping((*client)->display());

    test::GtkEntryWindow window;
    ASSERT_TRUE(window.ready()) << window.output();
    // Empty text must succeed and add nothing; the comparison with the entry's text below covers
    // both.
    ASSERT_TRUE(synthesis_->type_text(""));
    const std::string text = "Hello, World! 42 ~_+{} «naïve café» ünïcödé";
    ASSERT_TRUE(synthesis_->type_text(text));
    EXPECT_EQ(window.close(), text);
    // The spare keycodes are unbound again a moment after the last text.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Polls because the unbinding comes later. The loop ends on a match or at the deadline, and
    // the check after it reads the table afresh to decide the result.
    while (keyboard_mapping((*client)->display()) != mapping_before &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(keyboard_mapping((*client)->display()), mapping_before);
}

TEST_F(InputSynthesisXTest, CommandIsControlAndReturnReachesTheWindow) {
    test::GtkEntryWindow window;
    ASSERT_TRUE(window.ready()) << window.output();
    ASSERT_TRUE(synthesis_->press(NamedKey::Command));
    ASSERT_TRUE(synthesis_->click(NamedKey::Return));
    ASSERT_TRUE(synthesis_->release(NamedKey::Command));
    // Command was pressed, yet the window must report ctrl: on this platform the two are the same
    // key.
    EXPECT_TRUE(window.saw_key("ctrl+Return", 3s)) << window.output();
    ASSERT_TRUE(synthesis_->press(NamedKey::Shift));
    ASSERT_TRUE(synthesis_->click(kCKey));
    ASSERT_TRUE(synthesis_->release(NamedKey::Shift));
    ASSERT_TRUE(synthesis_->click(NamedKey::Insert));
    EXPECT_TRUE(window.saw_key("shift+C", 3s)) << window.output();
    EXPECT_TRUE(window.saw_key("Insert", 3s)) << window.output();
    // Of all these keys only Shift+C leaves a character in the entry; Ctrl+Return and Insert must
    // add none.
    EXPECT_EQ(window.close(), "C");
}

TEST_F(InputSynthesisXTest, PointerPositionIsWhereThePointerIs) {
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    Display* display = (*client)->display();
    // With no source window and the root as destination, 123 and 45 are absolute screen
    // coordinates.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 123, 45);
    // Xlib buffers requests. XSync waits until the server has handled the warp, so that the
    // synthesis sees the new position.
    XSync(display, False);
    EXPECT_EQ(synthesis_->pointer_position(), (PointerPosition{123, 45}));
}

TEST_F(InputSynthesisXTest, HeldKeysAreWhatAnotherClientHoldsDown) {
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(synthesis_->held_keys(), HeldKeys{});
    for (const unsigned key :
         {test::keycodes::kCtrlLeft, test::keycodes::kAltLeft, test::keycodes::kSpace})
        (*client)->press(key);
    // The first list holds the modifiers and the second the other keys, so Space is reported apart
    // from Control and Alt.
    EXPECT_EQ(synthesis_->held_keys(),
              (HeldKeys{{test::keycodes::kCtrlLeft, test::keycodes::kAltLeft},
                        {test::keycodes::kSpace}}));
    for (const unsigned key :
         {test::keycodes::kSpace, test::keycodes::kAltLeft, test::keycodes::kCtrlLeft})
        (*client)->release(key);
    EXPECT_EQ(synthesis_->held_keys(), HeldKeys{});
}

// Alt held by the synthetic keyboard past the wait would turn Ctrl+Return into Ctrl+Alt+Return:
// it is let go for the chord and held again after it.
TEST_F(InputSynthesisXTest, AModifierHeldPastTheWaitIsLetGoForTheChordAndHeldAgainAfter) {
    auto client = test::XClient::open();
    ASSERT_TRUE(client) << client.error();
    test::GtkEntryWindow window;
    ASSERT_TRUE(window.ready()) << window.output();
    (*client)->press(test::keycodes::kAltLeft);
    {
        // The guard lives for this block only: Alt is up while it exists and down again once it is
        // destroyed, which the check after the block reads.
        const HandsOff hands = HandsOff::take(*synthesis_, HandsOffClock::now());
        // Alt went down just before, yet it does not count as held here, because the guard has let
        // it go.
        EXPECT_FALSE(hands.keys_held());
        ASSERT_TRUE(synthesis_->press(NamedKey::Command));
        ASSERT_TRUE(synthesis_->click(NamedKey::Return));
        ASSERT_TRUE(synthesis_->release(NamedKey::Command));
        EXPECT_TRUE(window.saw_key("ctrl+Return", 3s)) << window.output();
    }
    // Alt alone may be listed: the Control of the chord must not linger after its release.
    EXPECT_EQ(synthesis_->held_keys(), (HeldKeys{{test::keycodes::kAltLeft}, {}}));
    (*client)->release(test::keycodes::kAltLeft);
}

TEST(InputSynthesis, CreationWithoutDisplayFailsWithSentence) {
    const char* saved = std::getenv("DISPLAY");
    // Copied, because the pointer from getenv may not survive the unsetenv below.
    const std::string display = saved != nullptr ? saved : "";
    ::unsetenv("DISPLAY");
    auto created = xtest_input_synthesis_factory()();
    // DISPLAY is put back before the assertions. A failing ASSERT returns at once and would leave
    // later tests of this process without a display.
    if (saved != nullptr)
        ::setenv("DISPLAY", display.c_str(), 1);
    ASSERT_FALSE(created);
    // Searching backwards from position 0 can match at the start only, so this checks a prefix and
    // leaves the rest of the sentence open.
    EXPECT_EQ(created.error().rfind("Failed to initialize input synthesis: Could not open the X "
                                    "display",
                                    0),
              0U)
        << created.error();
}

}  // namespace
}  // namespace wim_dax::input_synthesis
