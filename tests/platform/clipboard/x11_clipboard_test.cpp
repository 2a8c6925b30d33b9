/*
 * Drives X11Clipboard on a test X server, with xclip as the other client on both sides. SetUp
 * opens one clipboard for each fixture test. read_with_xclip pulls what that clipboard offers, and
 * own_with_xclip makes another process the owner, waiting for the clipboard's change count to move
 * so that a read straight after it meets the new owner. That owner must be kept in a variable for
 * as long as its data is to be read.
 */
#include "platform/clipboard/x11_clipboard.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace wim_dax::clipboard {
namespace {

using namespace std::chrono_literals;

class ClipboardX11 : public test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // A skip in the base class returns only from the base's SetUp, so it is asked for here;
        // otherwise the clipboard would be opened for a test that is not going to run.
        if (IsSkipped())
            return;
        auto opened = X11Clipboard::open();
        ASSERT_TRUE(opened) << opened.error();
        clipboard_ = std::move(*opened);
    }
    void TearDown() override {
        // The clipboard goes first, while what the base class set up for it is still there.
        clipboard_.reset();
        XvfbTest::TearDown();
    }

    // What another client gets for `target`, read with xclip.
    static std::string read_with_xclip(const std::string& target) {
        // The exit code is dropped, so a refused target and an empty one look alike here; a test
        // that must tell them apart runs xclip itself.
        return test::run_process_split({"xclip", "-selection", "clipboard", "-o", "-t", target})
            .out;
    }

    // Another client takes the clipboard with `bytes` as `target` and holds it while it lives.
    std::unique_ptr<test::BackgroundProcess> own_with_xclip(const std::string& target,
                                                            std::string_view bytes) {
        const auto file = std::filesystem::temp_directory_path() /
                          ("wim-dax-clipboard-" + std::to_string(::getpid()) + ".bin");
        test::write_file(file, bytes);
        // Taken before xclip starts: a count read afterwards could already include the takeover,
        // and the loop below would then wait out its 30 seconds.
        const auto before = clipboard_->change_count();
        // With -quiet xclip stays in the foreground, so the process held here is the selection's
        // owner itself and not a parent that has already left.
        auto owner = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
            "xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file.string()});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (clipboard_->change_count() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // xclip reads its input before it takes the selection, so the file is no longer needed
        // once the count has moved. A timeout is not reported here; it shows in the caller's
        // expectations.
        std::filesystem::remove(file);
        return owner;
    }

    std::unique_ptr<X11Clipboard> clipboard_;
};

TEST_F(ClipboardX11, WrittenTextReachesOtherClientsAsEveryTextTarget) {
    ASSERT_TRUE(clipboard_->write_text("naïve café"));
    EXPECT_EQ(read_with_xclip("UTF8_STRING"), "naïve café");
    EXPECT_EQ(read_with_xclip("text/plain;charset=utf-8"), "naïve café");
    // STRING is Latin-1, so ï and é are the single bytes EF and E9 where UTF-8 has two for each.
    EXPECT_EQ(read_with_xclip("STRING"), "na\xEFve caf\xE9");
    const std::string targets = read_with_xclip("TARGETS");
    for (const char* target : {"TARGETS", "UTF8_STRING", "STRING", "TEXT"})
        EXPECT_NE(targets.find(target), std::string::npos) << target << " in " << targets;
    EXPECT_EQ(targets.find(kTransientTarget), std::string::npos);
    EXPECT_EQ(clipboard_->read_text().value(), "naïve café");
}

// A paste's restore onto a clipboard nobody owned before: nobody owns it after either.
TEST_F(ClipboardX11, EmptyContentsLeaveNoSelection) {
    ASSERT_TRUE(clipboard_->write_text("pasted"));
    ASSERT_TRUE(clipboard_->write_all({}));
    const auto targets =
        test::run_process_split({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"});
    EXPECT_NE(targets.exit_code, 0) << "targets offered: " << targets.out;
    // The "?" stands in for a failed read: it differs from the expected emptiness, so an error
    // fails the test instead of passing for an empty clipboard.
    EXPECT_EQ(clipboard_->read_all().value_or(ClipboardContents{{{"?", "?"}}}),
              ClipboardContents{});
    EXPECT_EQ(clipboard_->read_text().value_or("?"), std::nullopt);
}

TEST_F(ClipboardX11, TransientMarkIsOfferedBesideTheText) {
    ASSERT_TRUE(clipboard_->write_text("secret words"));
    // The mark is added to the offer that write_text has just made, so it comes second.
    clipboard_->mark_transient();
    EXPECT_EQ(read_with_xclip(std::string(kTransientTarget)), kTransientValue);
    EXPECT_EQ(read_with_xclip("UTF8_STRING"), "secret words");
}

TEST_F(ClipboardX11, ReadsTextAndEveryTargetOfAnotherOwner) {
    // With no owner yet, both reads succeed with nothing in them; that is not an error.
    EXPECT_EQ(clipboard_->read_text().value(), std::nullopt);
    EXPECT_TRUE(clipboard_->read_all().value().targets.empty());

    auto text_owner = own_with_xclip("UTF8_STRING", "from another program");
    EXPECT_EQ(clipboard_->read_text().value(), "from another program");

    // The 64 zero bytes in the middle catch a transfer that treats the data as a C string and
    // stops at the first of them.
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(64, '\0') + "IEND";
    auto image_owner = own_with_xclip("image/png", png);
    EXPECT_EQ(clipboard_->read_text().value(), std::nullopt);
    const auto contents = clipboard_->read_all().value();
    ASSERT_TRUE(contents.targets.contains("image/png"));
    EXPECT_EQ(contents.targets.at("image/png"), png);
    // TARGETS is the owner's list of what it offers, not content, so it is not among what was
    // read.
    EXPECT_FALSE(contents.targets.contains("TARGETS"));
}

// What another client highlighted, read from the primary selection, leaves the clipboard as
// it was: a terminal's selection is read so without a copy key.
TEST_F(ClipboardX11, ReadsTheHighlightedTextAndLeavesTheClipboard) {
    EXPECT_EQ(clipboard_->read_primary_text().value(), std::nullopt);
    auto copied = own_with_xclip("UTF8_STRING", "what was copied");
    const auto file = std::filesystem::temp_directory_path() /
                      ("wim-dax-primary-" + std::to_string(::getpid()) + ".txt");
    test::write_file(file, "highlighted words");
    // own_with_xclip does not serve here, as it takes the clipboard and waits for its count. The
    // primary selection is polled by reading it instead, and the file stays until that has
    // succeeded.
    test::BackgroundProcess highlighter(
        {"xclip", "-quiet", "-selection", "primary", "-i", file.string()});
    EXPECT_TRUE(test::eventually(
        [&] {
            return clipboard_->read_primary_text().value_or(std::nullopt) == "highlighted words";
        },
        30s))
        << clipboard_->read_primary_text().value_or("(unreadable)").value_or("(none)");
    std::filesystem::remove(file);
    EXPECT_EQ(clipboard_->read_text().value(), "what was copied");
}

TEST_F(ClipboardX11, LargeDataTravelsInPiecesBothWays) {
    // The 17 bytes over 3 MiB make an uneven last piece. The pattern repeats only every 251 bytes,
    // so pieces of a round size that are lost or swapped change the content.
    std::string image(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 % 251);
    auto owner = own_with_xclip("image/png", image);
    const auto contents = clipboard_->read_all();
    ASSERT_TRUE(contents) << contents.error();
    ASSERT_EQ(contents->targets.at("image/png").size(), image.size());
    EXPECT_EQ(contents->targets.at("image/png"), image);

    ASSERT_TRUE(clipboard_->write_all(*contents));
    // xclip ends when it loses the selection; the wait gives it time to go before the image is
    // read back from our own offer.
    owner->wait(2s);
    EXPECT_EQ(read_with_xclip("image/png"), image);
}

TEST_F(ClipboardX11, ChangeCountFollowsEveryOwnerChange) {
    const auto start = clipboard_->change_count();
    ASSERT_TRUE(start.has_value());
    ASSERT_TRUE(clipboard_->write_text("one"));
    const auto after_ours = clipboard_->change_count();
    EXPECT_EQ(after_ours, *start + 1);
    EXPECT_EQ(clipboard_->change_count(), after_ours) << "reading changes nothing";

    auto owner = own_with_xclip("UTF8_STRING", "theirs");
    // Our own write counts as exactly one change; of another program's takeover only growth is
    // asked.
    EXPECT_GT(clipboard_->change_count().value(), *after_ours);
    EXPECT_EQ(clipboard_->read_text().value(), "theirs");
}

TEST_F(ClipboardX11, CallsFromManyThreadsAllComplete) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                EXPECT_TRUE(clipboard_->write_text("text " + std::to_string(i)));
                // Another thread may have written in between, so only the presence of a text is
                // certain, not which one.
                EXPECT_TRUE(clipboard_->read_text().value().has_value());
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The last writer is not known, so only the start that all the texts share is checked.
    EXPECT_EQ(read_with_xclip("UTF8_STRING").rfind("text ", 0), 0U);
}

TEST(Clipboard, OpeningWithoutDisplayFailsWithSentence) {
    const char* saved = std::getenv("DISPLAY");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string display = saved != nullptr ? saved : "";
    ::setenv("DISPLAY", ":9876", 1);
    auto opened = X11Clipboard::open();
    // Put back before the assertions: a failing ASSERT leaves the test at once, and later tests
    // would inherit the wrong display.
    if (saved != nullptr)
        ::setenv("DISPLAY", display.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("Could not open the X display ':9876'"), std::string::npos)
        << opened.error();
}

TEST_F(ClipboardX11, ReadsTakeAnotherProgramsDataUpToTheLimit) {
    // A short text comes in one property, a long one in pieces (INCR).
    const std::size_t long_size = 5 * 1024 * 1024;
    // The limit itself still fits: 10 bytes pass a limit of 10 and 11 do not, and the same holds
    // one byte either side of 5 MiB.
    const struct {
        std::size_t size;
        std::size_t limit;
        bool fits;
    } cases[] = {{10, 10, true},
                 {11, 10, false},
                 {long_size, long_size, true},
                 {long_size + 1, long_size, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes, limit " << c.limit);
        const std::string text(c.size, 'a');
        const auto owner = own_with_xclip("UTF8_STRING", text);
        // A second clipboard carries the limit under test; the fixture's own one only serves
        // own_with_xclip to notice the new owner.
        auto limited = X11Clipboard::open(c.limit);
        ASSERT_TRUE(limited) << limited.error();
        const auto read = (*limited)->read_text();
        const auto all = (*limited)->read_all();
        if (c.fits) {
            ASSERT_TRUE(read) << read.error();
            // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
            EXPECT_TRUE(*read == text);
            ASSERT_TRUE(all) << all.error();
            EXPECT_TRUE(all->targets.at("UTF8_STRING") == text);
        } else {
            const std::string refused = "The clipboard holds more than " + std::to_string(c.limit) +
                                        " bytes, too much to read.";
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), refused);
            ASSERT_FALSE(all);
            EXPECT_EQ(all.error(), refused);
        }
    }
}

}  // namespace
}  // namespace wim_dax::clipboard
