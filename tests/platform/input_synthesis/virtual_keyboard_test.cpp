// The virtual keyboard under a headless sway, typing and pasting into a native Wayland GTK
// entry.

#include "platform/input_synthesis/virtual_keyboard_input_synthesis.h"

#include <gtest/gtest.h>

#include "platform/clipboard/data_control_clipboard.h"
#include "support/gtk_entry_window.h"
#include "support/sway_session.h"

namespace wim_dax::input_synthesis {
namespace {

using namespace std::chrono_literals;

class VirtualKeyboardWayland : public test::SwayTest {
protected:
    void SetUp() override {
        SwayTest::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("GDK_BACKEND", "wayland");
        auto opened = VirtualKeyboardInputSynthesis::open();
        ASSERT_TRUE(opened) << opened.error();
        keys_ = std::move(*opened);
    }
    void TearDown() override {
        // Its bus would outlive a window that was not closed.
        if (window_)
            window_->close();
        window_.reset();
        keys_.reset();
        SwayTest::TearDown();
    }

    void open_window(const std::string& text = {}) {
        window_ = std::make_unique<test::GtkEntryWindow>(text);
        ASSERT_TRUE(window_->ready()) << window_->output();
    }

    std::unique_ptr<VirtualKeyboardInputSynthesis> keys_;
    std::unique_ptr<test::GtkEntryWindow> window_;
};

TEST_F(VirtualKeyboardWayland, TypesTextWithCharactersNoLayoutHas) {
    open_window();
    ASSERT_TRUE(keys_->type_text("Grüße, 世界 — ok"));
    EXPECT_EQ(window_->close(), "Grüße, 世界 — ok");
}

// GTK finds Control+V through the keymap: the paste works with the full keymap, also right
// after a text was typed through a keymap of its own characters.
TEST_F(VirtualKeyboardWayland, ControlVPastesAfterTypedText) {
    auto clipboard = clipboard::DataControlClipboard::open(clipboard::DataControlNaming::Wlroots);
    ASSERT_TRUE(clipboard) << clipboard.error();
    ASSERT_TRUE((*clipboard)->write_text(" pasted"));
    open_window("selected");
    ASSERT_TRUE(keys_->type_text("typed"));
    ASSERT_TRUE(keys_->press(NamedKey::Command));
    ASSERT_TRUE(keys_->click(kVKey));
    ASSERT_TRUE(keys_->release(NamedKey::Command));
    EXPECT_TRUE(window_->saw_key("ctrl+v", 5s)) << window_->output();
    // GTK asks this process's clipboard for the text after the key, and inserts it later.
    EXPECT_TRUE(window_->shows("typed pasted", 60s)) << window_->output();
    EXPECT_EQ(window_->close(), "typed pasted");
}

TEST_F(VirtualKeyboardWayland, ShiftInsertAndReturnReachTheEntry) {
    open_window();
    for (const Key key : {Key(NamedKey::Insert), Key(NamedKey::Return)})
        ASSERT_TRUE(keys_->click(key));
    EXPECT_TRUE(window_->saw_key("Insert", 5s)) << window_->output();
    EXPECT_TRUE(window_->saw_key("Return", 5s)) << window_->output();
    EXPECT_EQ(keys_->pointer_position(), std::nullopt);
}

// An X11 entry under sway's Xwayland looks each key up in the keymap that is current when it
// comes to it: a key must still type its character then, also when texts follow at once and
// the last one needs more new keys than the layout leaves empty.
class VirtualKeyboardXwayland : public VirtualKeyboardWayland {
protected:
    void SetUp() override {
        sway_options_.xwayland = true;
        VirtualKeyboardWayland::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("GDK_BACKEND", "x11");
        home_.set_env("DISPLAY", sway_->x_display());
    }
};

TEST_F(VirtualKeyboardXwayland, TypedTextsReachTheX11Entry) {
    open_window();
    ASSERT_TRUE(sway_->wait_for_focus("Gtk_entry_window", 10s)) << sway_->focused_app_id();
    constexpr std::string_view kTexts[] = {"Quick brown fox 1234567890 JUMPS over;",
                                           " Grüße, Ärger & 世界: ok", " you not to you",
                                           " 一二三四五六七八九十百千万亿天地人日月山川水火木金土"};
    std::string typed;
    for (const std::string_view text : kTexts) {
        ASSERT_TRUE(keys_->type_text(text));
        typed += text;
    }
    // Xwayland hands the entry the compositor's keys on its own time: wait for the last one.
    EXPECT_TRUE(window_->saw_key("U+571F", 20s)) << window_->output();
    EXPECT_EQ(window_->close(), typed);
}

}  // namespace
}  // namespace wim_dax::input_synthesis
