// Delivery into a real GTK window on a private X server, through the X11 clipboard and XTest.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "actions/text_output/deliver_text.h"
#include "actions/text_output/text_output_fixture.h"
#include "platform/clipboard/x11_clipboard.h"
#include "platform/input_synthesis/xtest_input_synthesis.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"
#include "settings/settings_copy.h"
#include "support/background_process.h"
#include "support/file_bytes.h"
#include "support/gtk_entry_window.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace wim_dax::actions::text_output {
namespace {

using namespace std::chrono_literals;
using settings::PasteMethod;

// The old clipboard comes back only after deliver_text has returned, so the tests wait this long
// before looking. If the restore took longer, they would still see the pasted text.
constexpr auto kAfterRestore = 300ms;

// Asks from a separate process, so the answer is what another application would receive from the
// clipboard's owner.
std::string clipboard_as(const std::string& target) {
    return wim_dax::test::run_process_split(
               {"xclip", "-selection", "clipboard", "-o", "-t", target})
        .out;
}

class DeliverTextDesktop : public wim_dax::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check the lines
        // below would try to open a clipboard with no X server to connect to.
        if (IsSkipped())
            return;
        auto clipboard = clipboard::X11Clipboard::open();
        ASSERT_TRUE(clipboard) << clipboard.error();
        services_.clipboard = std::move(*clipboard);
        services_.input = std::make_shared<input_synthesis::InputSynthesisState>(
            input_synthesis::xtest_input_synthesis_factory());
        services_.front_app = std::make_shared<test::FakeFrontApp>();
    }
    void TearDown() override {
        // Lets go of the clipboard and the keyboard while the display they were opened on still
        // exists.
        services_ = {};
        XvfbTest::TearDown();
    }

    static settings::SettingsCopy with_method(PasteMethod method) {
        settings::SettingsCopy copy;
        settings::AppSettings& settings = *copy;
        settings::field::paste_method(settings) = method;
        settings::field::paste_delay_ms(settings) = 0;
        return copy;
    }

    TextOutputServices services_;
};

TEST_F(DeliverTextDesktop, EachMethodPutsTheTextIntoTheEntryAndTheClipboardComesBack) {
    struct Case {
        PasteMethod method;
        std::string text;
    };
    for (const Case& c : {Case{PasteMethod::CtrlV, "pasted with Control+V"},
                          Case{PasteMethod::ShiftInsert, "pasted with Shift+Insert"},
                          Case{PasteMethod::Direct, "typed «naïve café»"}}) {
        SCOPED_TRACE(paste_method_log_name(c.method));
        // Written again for each method, so that every round checks its own restore and not one
        // left from the round before.
        ASSERT_TRUE(services_.clipboard->write_text("old clipboard"));
        // A new window per method keeps the entry free of earlier text, which lets close() be
        // compared with exactly one delivery.
        wim_dax::test::GtkEntryWindow window;
        ASSERT_TRUE(window.ready()) << window.output();
        auto delivered = deliver_text(c.text, services_, *with_method(c.method), std::nullopt);
        ASSERT_TRUE(delivered) << delivered.error();
        std::this_thread::sleep_for(kAfterRestore);
        EXPECT_EQ(window.close(), c.text);
        EXPECT_EQ(clipboard_as("UTF8_STRING"), "old clipboard");
    }
}

TEST_F(DeliverTextDesktop, ImageOnTheClipboardIsOfferedAgainAfterThePaste) {
    // Not a picture that could be decoded: only the bytes matter, and there are enough of them to
    // notice a truncated restore.
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(5000, '\x07') + "IEND";
    const auto file = std::filesystem::temp_directory_path() /
                      ("wim-dax-image-" + std::to_string(::getpid()) + ".png");
    wim_dax::test::write_file(file, png);
    // With -quiet xclip stays in the foreground, so this object holds the process that owns the
    // selection.
    wim_dax::test::BackgroundProcess owner(
        {"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", file.string()});
    // Waits until xclip has really taken the selection; delivering earlier would save a clipboard
    // without the image. After the deadline the test goes on, and the last check fails.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (clipboard_as("TARGETS").find("image/png") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // xclip has read the file by the time it offers the target, so the file is no longer needed.
    std::filesystem::remove(file);

    wim_dax::test::GtkEntryWindow window;
    ASSERT_TRUE(window.ready()) << window.output();
    ASSERT_TRUE(deliver_text("over the image", services_, *with_method(PasteMethod::CtrlV), {}));
    std::this_thread::sleep_for(kAfterRestore);
    EXPECT_EQ(window.close(), "over the image");
    EXPECT_EQ(clipboard_as("image/png"), png);
}

TEST_F(DeliverTextDesktop, ControlReturnReachesTheWindow) {
    wim_dax::test::GtkEntryWindow window;
    ASSERT_TRUE(window.ready()) << window.output();
    ASSERT_TRUE(deliver_text("send this", services_, *with_method(PasteMethod::Direct),
                             settings::AutoSubmitKey::CtrlEnter));
    // The key event may arrive after deliver_text returns, so this waits for it, and it has to
    // happen before the window is closed.
    EXPECT_TRUE(window.saw_key("ctrl+Return", 3s)) << window.output();
    EXPECT_EQ(window.close(), "send this");
}

}  // namespace
}  // namespace wim_dax::actions::text_output
