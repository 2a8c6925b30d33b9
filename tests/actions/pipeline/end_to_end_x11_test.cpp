// A dictation from a push-to-talk press pasted into a real GTK entry on a private X server,
// through the X11 clipboard and XTest.
#include <thread>

#include <gtest/gtest.h>

#include "actions/pipeline/end_to_end_fixture.h"
#include "platform/clipboard/x11_clipboard.h"
#include "platform/input_synthesis/xtest_input_synthesis.h"
#include "support/gtk_entry_window.h"
#include "support/x11_session.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using namespace std::chrono_literals;

// The entry reads the pasted selection from us after the key stroke.
constexpr auto kEntryReadsThePaste = 300ms;

class EndToEndDesktop : public wim_dax::test::XvfbTest {};

TEST_F(EndToEndDesktop, PushToTalkDictationLandsInTheFocusedEntry) {
    auto clipboard = clipboard::X11Clipboard::open();
    ASSERT_TRUE(clipboard) << clipboard.error();
    EndToEndHarness e;
    e.h.out.services.clipboard = std::move(*clipboard);
    e.h.out.services.input = std::make_shared<input_synthesis::InputSynthesisState>(
        input_synthesis::xtest_input_synthesis_factory());
    // The delivery's own waits give the entry time to read the clipboard before it is restored.
    e.h.out.services.sleep = text_output::TextOutputServices{}.sleep;
    ASSERT_TRUE(e.h.out.services.clipboard->write_text("kept clipboard"));
    wim_dax::test::GtkEntryWindow window;
    ASSERT_TRUE(window.ready()) << window.output();

    ASSERT_TRUE(e.push_to_talk(1));
    std::this_thread::sleep_for(kEntryReadsThePaste);

    EXPECT_EQ(window.close(), kGoForwardText);
    const auto rows = e.h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pasted_text, kGoForwardText);
    EXPECT_EQ(e.h.out.services.clipboard->read_text().value_or(std::nullopt), "kept clipboard");
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
