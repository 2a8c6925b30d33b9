// The data-control clipboard under a headless sway, against wl-clipboard's programs and a
// second clipboard of ours, each another Wayland client.

#include "platform/clipboard/data_control_clipboard.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/background_process.h"
#include "support/sway_session.h"

namespace wim_dax::clipboard {
namespace {

using namespace std::chrono_literals;

class ClipboardWayland : public test::SwayTest {
protected:
    void SetUp() override {
        SwayTest::SetUp();
        if (IsSkipped())
            return;
        auto opened = DataControlClipboard::open(DataControlNaming::Wlroots);
        ASSERT_TRUE(opened) << opened.error();
        clipboard_ = std::move(*opened);
    }
    void TearDown() override {
        clipboard_.reset();
        SwayTest::TearDown();
    }

    static std::string paste(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"wl-paste"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::run_process_split(argv).out;
    }

    // Waits until the clipboard has seen an owner change since `before`.
    void wait_for_change(std::uint64_t before) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (clipboard_->change_count().value_or(0) == before &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }

    std::unique_ptr<DataControlClipboard> clipboard_;
};

TEST_F(ClipboardWayland, WrittenTextReachesOtherClientsUnderEveryTextType) {
    ASSERT_TRUE(clipboard_->write_text("Grüße"));
    EXPECT_EQ(paste({"-n"}), "Grüße");
    const std::string types = paste({"-l"});
    for (const char* type : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"})
        EXPECT_NE(types.find(type), std::string::npos) << type << " missing from " << types;
    EXPECT_EQ(paste({"-n", "-t", "STRING"}),
              "Gr\xFC\xDF"
              "e");
}

TEST_F(ClipboardWayland, ReadsAnotherClientsTextAndNoticesItTookTheClipboard) {
    ASSERT_TRUE(clipboard_->write_text("ours"));
    const auto before = clipboard_->change_count();
    ASSERT_TRUE(before);
    const test::BackgroundProcess owner({"wl-copy", "--foreground", "theirs"});
    wait_for_change(*before);
    EXPECT_GT(clipboard_->change_count().value_or(0), *before);
    const auto text = clipboard_->read_text();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, std::optional<std::string>("theirs"));
}

// What a paste's restore does after a paste onto an empty clipboard: no selection at all, as
// other clients and a second clipboard of ours see it, not an empty text.
TEST_F(ClipboardWayland, EmptyContentsLeaveNoSelection) {
    ASSERT_TRUE(clipboard_->write_text("pasted"));
    ASSERT_TRUE(clipboard_->write_all({}));
    const auto listed = test::run_process_split({"wl-paste", "-l"});
    EXPECT_NE(listed.exit_code, 0) << "types offered: " << listed.out;
    EXPECT_EQ(listed.out, "");
    auto other = DataControlClipboard::open(DataControlNaming::Wlroots);
    ASSERT_TRUE(other) << other.error();
    const auto contents = (*other)->read_all();
    ASSERT_TRUE(contents) << contents.error();
    EXPECT_TRUE(contents->targets.empty());
    EXPECT_EQ((*other)->read_text().value_or("?"), std::nullopt);
    EXPECT_EQ(clipboard_->read_all().value_or(ClipboardContents{{{"?", "?"}}}),
              ClipboardContents{});
}

// What a paste's restore does: every type another owner offered is read and offered again.
TEST_F(ClipboardWayland, EveryTypeOfAnotherOwnerIsReadAndWrittenBack) {
    auto other = DataControlClipboard::open(DataControlNaming::Wlroots);
    ASSERT_TRUE(other) << other.error();
    const std::string png("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
    const auto before = clipboard_->change_count().value_or(0);
    ASSERT_TRUE((*other)->write_all({{{"image/png", png}, {"UTF8_STRING", "caption"}}}));
    wait_for_change(before);
    const auto saved = clipboard_->read_all();
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->targets.at("image/png"), png);
    EXPECT_EQ(saved->targets.at("UTF8_STRING"), "caption");

    ASSERT_TRUE(clipboard_->write_text("pasted"));
    ASSERT_TRUE(clipboard_->write_all(*saved));
    EXPECT_EQ(paste({"-t", "image/png"}), png);
    EXPECT_EQ(paste({"-n"}), "caption");
}

// A type that cannot be read in full is left out and the others kept, so a restore still puts
// back the text of an image too large to copy; when no type can be read, the read fails
// rather than passing for an empty clipboard.
TEST_F(ClipboardWayland, ATypeThatCannotBeReadInFullIsLeftOut) {
    auto other = DataControlClipboard::open(DataControlNaming::Wlroots);
    ASSERT_TRUE(other) << other.error();
    const auto before = clipboard_->change_count().value_or(0);
    ASSERT_TRUE(
        (*other)->write_all({{{"image/png", std::string(4096, 'p')}, {"UTF8_STRING", "caption"}}}));
    wait_for_change(before);
    const struct {
        std::size_t limit;
        bool readable;
    } cases[] = {{64, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        auto limited = DataControlClipboard::open(DataControlNaming::Wlroots, c.limit);
        ASSERT_TRUE(limited) << limited.error();
        const auto saved = (*limited)->read_all();
        if (!c.readable) {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), "The clipboard holds more than 4 bytes, too much to read.");
            continue;
        }
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_FALSE(saved->targets.contains("image/png"));
        EXPECT_EQ(saved->targets.at("UTF8_STRING"), "caption");
    }
}

TEST_F(ClipboardWayland, TransientMarkIsOfferedBesideTheText) {
    ASSERT_TRUE(clipboard_->write_text("secret text"));
    const auto before = clipboard_->change_count().value_or(0);
    clipboard_->mark_transient();
    EXPECT_GT(clipboard_->change_count().value_or(0), before);
    EXPECT_EQ(paste({"-t", std::string(kTransientTarget)}), kTransientValue);
    EXPECT_EQ(paste({"-n"}), "secret text");
}

TEST_F(ClipboardWayland, TheStandardNamingIsRefusedWhereOnlyWlrootsOffersIt) {
    const auto opened = DataControlClipboard::open(DataControlNaming::Standard);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              "The Wayland compositor does not offer ext_data_control_manager_v1, which the "
              "clipboard needs.");
}

}  // namespace
}  // namespace wim_dax::clipboard
