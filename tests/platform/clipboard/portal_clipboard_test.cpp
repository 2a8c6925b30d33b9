// The clipboard of the desktop portal's remote-desktop session, with the fake portal standing
// for the other programs that paste what we offer and copy what we read.
#include "platform/clipboard/portal_clipboard.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/clipboard/pipe_transfer.h"
#include "support/eventually.h"
#include "support/fake_desktop_portal.h"

namespace wim_dax::clipboard {
namespace {

using namespace std::chrono_literals;
namespace portal = platform::portal;

constexpr std::size_t kLimit = 1 << 20;

class PortalClipboardTest : public test::PortalDesktopTest {
protected:
    void begin(test::FakeDesktopPortal::Options options = {}) {
        start_portal(std::move(options));
        auto bus = portal::PortalBus::connect();
        ASSERT_TRUE(bus) << bus.error();
        session_ = portal::RemoteDesktopSession::begin(*bus, {.clipboard = true});
        clipboard_ = PortalClipboard::open(session_, fallback_, kLimit);
        ASSERT_TRUE(session_->wait_started(10s));
    }

    std::string pasted(std::string_view mime_type) const {
        const auto result = portal_->paste(mime_type);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return result.output;
    }

    std::shared_ptr<HeadlessClipboard> fallback_ = std::make_shared<HeadlessClipboard>();
    std::shared_ptr<portal::RemoteDesktopSession> session_;
    std::shared_ptr<PortalClipboard> clipboard_;
};

TEST_F(PortalClipboardTest, AnotherProgramPastesWhatWeWroteAsText) {
    begin();
    ASSERT_TRUE(session_->clipboard_enabled());
    const auto before = clipboard_->change_count();
    ASSERT_TRUE(clipboard_->write_text("naïve dictation"));
    EXPECT_TRUE(portal_->wait_for("SetSelection text/plain;charset=utf-8 text/plain\n"));
    EXPECT_EQ(pasted("text/plain;charset=utf-8"), "('naïve dictation',)\n");
    EXPECT_EQ(pasted("text/plain"), "('naïve dictation',)\n");
    EXPECT_TRUE(portal_->wait_for("SelectionWriteDone 2 true"));
    // The desktop echoes our own selection back; only another owner changes the count.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(clipboard_->change_count(), *before + 1);
    EXPECT_EQ(clipboard_->read_text().value(), "naïve dictation");
    EXPECT_EQ(fallback_->read_text().value(), std::nullopt) << "the fallback stays untouched";
}

TEST_F(PortalClipboardTest, TheTransientMarkIsOfferedBesideTheText) {
    begin();
    ASSERT_TRUE(clipboard_->write_text("secret words"));
    clipboard_->mark_transient();
    EXPECT_TRUE(portal_->wait_for(
        "SetSelection text/plain;charset=utf-8 text/plain x-kde-passwordManagerHint\n"));
    EXPECT_EQ(pasted("x-kde-passwordManagerHint"), "('secret',)\n");
    EXPECT_EQ(pasted("text/plain;charset=utf-8"), "('secret words',)\n");
}

TEST_F(PortalClipboardTest, WeReadWhatAnotherProgramCopiedAndCountTheChange) {
    begin();
    ASSERT_TRUE(clipboard_->write_text("ours"));
    const auto before = clipboard_->change_count();
    ASSERT_EQ(portal_->copy("text/plain;charset=utf-8", "from elsewhere").exit_code, 0);
    ASSERT_TRUE(test::eventually([&] { return clipboard_->change_count() != before; }));
    EXPECT_EQ(clipboard_->read_text().value(), "from elsewhere");
    const ClipboardContents expected{{{std::string(kTextTarget), "from elsewhere"}}};
    EXPECT_EQ(clipboard_->read_all().value(), expected);
    // Putting it back (as the restore after a paste does) offers it as ours again.
    ASSERT_TRUE(clipboard_->write_all(expected));
    EXPECT_EQ(pasted("text/plain"), "('from elsewhere',)\n");
}

TEST_F(PortalClipboardTest, APortalWithoutTheClipboardLeavesEveryCallToTheFallback) {
    begin({.offer = "remote_desktop"});
    EXPECT_FALSE(session_->clipboard_enabled());
    ASSERT_TRUE(clipboard_->write_text("kept here"));
    EXPECT_EQ(fallback_->read_text().value(), "kept here");
    EXPECT_EQ(clipboard_->read_text().value(), "kept here");
    EXPECT_EQ(clipboard_->change_count(), fallback_->change_count());
    EXPECT_EQ(portal_->count("SetSelection"), 0u) << portal_->calls();
}

// A program that asks for our clipboard and never reads it does not keep a transfer going:
// at the transfer's time limit it is told the write failed, and the next paste is answered.
TEST_F(PortalClipboardTest, ATransferThatIsNeverReadEndsAtItsTimeLimit) {
    begin();
    ASSERT_TRUE(clipboard_->write_text(std::string(1 << 20, 'x')));  // far beyond a pipe's room
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(portal_->paste_unread("text/plain").exit_code, 0);
    EXPECT_TRUE(portal_->wait_for("SelectionWriteDone 1 false", 10s)) << portal_->calls();
    EXPECT_GE(std::chrono::steady_clock::now() - asked, kTransferTime - 100ms);
    ASSERT_TRUE(clipboard_->write_text("small"));
    EXPECT_EQ(pasted("text/plain"), "('small',)\n");
}

// Signals of another shape than the portal's are left alone; the clipboard goes on working.
TEST_F(PortalClipboardTest, SignalsOfTheWrongShapeAreIgnored) {
    begin();
    ASSERT_TRUE(clipboard_->write_text("still ours"));
    const auto before = clipboard_->change_count();
    ASSERT_EQ(portal_->misshapen_signals().exit_code, 0);
    EXPECT_EQ(pasted("text/plain"), "('still ours',)\n");
    EXPECT_EQ(clipboard_->change_count(), before);
    EXPECT_EQ(clipboard_->read_text().value(), "still ours");
}

}  // namespace
}  // namespace wim_dax::clipboard
