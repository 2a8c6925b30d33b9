// A dictation of the running program on a headless weston, where neither keys nor the clipboard
// reach another application: the overlay and the history say the text could not be delivered,
// the history entry holds it, and the notice's card holds the whole sentence.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "notice_card.h"
#include "overlay_notices.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/leak_suppressions.h"
#include "support/process.h"
#include "support/weston_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] const bool kNoticeCardLeaksSuppressed =
    test::suppress_leaks(test::kNoticeCardLeaks);

constexpr std::string_view kUndelivered =
    "The text could not be delivered: this desktop lets Wim Dax neither type nor share the "
    "clipboard with other applications. Copy it from the history.";

class WestonDictation : public test::WaylandDictationDesktop<test::WestonTest> {
protected:
    // The notices read until the program goes, so they go after it.
    void TearDown() override {
        WaylandDictationDesktop::TearDown();
        notices_.reset();
    }

    std::unique_ptr<test::OverlayNotices> notices_;
};

TEST_F(WestonDictation, TheOverlayAndTheHistorySayTheTextCouldNotBeDeliveredAndKeepIt) {
    const auto bridge_file = home_.root() / "bridge.json";
    home_.set_env("WIM_DAX_TEST_BRIDGE", bridge_file.string());
    test::write_settings_store(data_dir(), test::hidden_pocketsphinx_dictation);
    app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    EXPECT_TRUE(app_->wait_for_output("Desktop session: wayland on weston", 1s)) << app_->output();
    notices_ =
        std::make_unique<test::OverlayNotices>(nlohmann::json::parse(test::read_file(bridge_file)));
    ASSERT_TRUE(notices_->ready()) << app_->output();

    ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));

    ASSERT_NO_FATAL_FAILURE(
        test::expect_not_pasted(*notices_, *app_, data_dir() / "history.db", kUndelivered));
}

// On a weston with a seat, as a person's session has, the window and its pages come up without
// a critical. (On the headless weston, which has no seat, GTK and WebKit print their own
// "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed".)
class WestonWithASeat : public WestonDictation {
protected:
    WestonWithASeat() { weston_options_.seat = true; }
};

TEST_F(WestonWithASeat, TheWindowAndItsPagesComeUpWithoutACritical) {
    home_.set_env("WIM_DAX_LOG", "info,bridge=debug");
    test::write_settings_store(data_dir(), test::offline_dictation);
    app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
    ASSERT_TRUE(app_->wait_for_output("Desktop session: wayland on weston", 60s)) << app_->output();
    ASSERT_TRUE(app_->wait_for_output("Showing main window", 60s)) << app_->output();
    for (const char* window : {"main", "recording_overlay"}) {
        ASSERT_TRUE(app_->wait_for_output(
            fmt::format("Command get_app_settings from window '{}' answered", window), 90s))
            << app_->output();
    }
    EXPECT_EQ(app_->output().find("CRITICAL"), std::string::npos) << app_->output();
}

// A desktop binding runs `wim_dax --toggle-transcription` at every press: the launch hands its
// command to the running program and ends, saying nothing on its way.
TEST_F(WestonDictation, ASecondLaunchHandsItsCommandOverWithoutAWord) {
    test::write_settings_store(data_dir(), test::hidden_pocketsphinx_dictation);
    app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    for (const auto* expected :
         {"TranscribeAction::start called", "TranscribeAction::stop called"}) {
        const auto second = test::run_process_split({WIM_DAX_BINARY, "--toggle-transcription"});
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_EQ(second.err, "");
        EXPECT_EQ(second.out, "");
        EXPECT_TRUE(app_->wait_for_output(expected, 10s)) << app_->output();
    }
}

// What weston shows, as 0xRRGGBB row by row: weston-screenshooter writes it as a PNG into the
// folder it runs in, kept there as screen.png. `width` is the output's width; empty when no
// picture came.
std::vector<std::uint32_t> screenshot(const std::filesystem::path& folder, int& width) {
    namespace fs = std::filesystem;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::uint32_t> pixels;
    if (test::run_process({"sh", "-c", "cd '" + folder.string() + "' && weston-screenshooter"})
            .exit_code != 0)
        return pixels;
    for (const auto& file : fs::directory_iterator(folder))
        fs::rename(file.path(), folder / "screen.png");
    GdkPixbuf* picture = gdk_pixbuf_new_from_file((folder / "screen.png").c_str(), nullptr);
    if (!picture)
        return pixels;
    width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    const int channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* bytes = gdk_pixbuf_read_pixels(picture);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const guchar* p = bytes + y * stride + x * channels;
            pixels.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    }
    g_object_unref(picture);
    return pixels;
}

// The words tesseract reads in `card` of the picture, on one line with single spaces.
std::string card_text(const std::filesystem::path& picture, const test::DarkBox& card) {
    const auto crop = picture.parent_path() / "card.png";
    const std::string area = std::to_string(card.width) + "x" + std::to_string(card.height) + "+" +
                             std::to_string(card.left) + "+" + std::to_string(card.top);
    if (test::run_process({"convert", picture.string(), "-crop", area, "-resize", "300%",
                           "-colorspace", "Gray", "-negate", crop.string()})
            .exit_code != 0)
        return {};
    std::istringstream words(test::run_process_split({"tesseract", crop.string(), "-"}).out);
    std::string text, word;
    while (words >> word)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The rows at the top that hold dark pixels: the shell's panel.
int panel_rows(const std::vector<std::uint32_t>& pixels, int width) {
    int rows = 0;
    while (
        (rows + 1) * width <= static_cast<int>(pixels.size()) &&
        test::dark_box({pixels.begin() + rows * width, pixels.begin() + (rows + 1) * width}, width)
                .width > 0)
        ++rows;
    return rows;
}

// weston keeps the notice's toplevel at the size it asks for: the card shows the undelivered
// text's whole sentence, where a card of one fixed line showed a third of it.
class NoticeFitsOnWeston : public WestonDictation {
protected:
    void SetUp() override {
        WestonDictation::SetUp();
        if (IsSkipped())
            return;
        if (test::run_process({"sh", "-c", "command -v weston-screenshooter"}).exit_code != 0)
            GTEST_SKIP() << "weston-screenshooter is not installed";
        for (const char* program : {"convert", "tesseract"}) {
            if (test::run_process({"sh", "-c", std::string("command -v ") + program}).exit_code !=
                0)
                GTEST_SKIP() << program << " is not installed";
        }
    }

    // A dictation by signal, until the screen shows the card of the undelivered text's notice
    // with the sentence's width and its last words: the card as it is drawn then.
    void show_the_notice() {
        // The shell has drawn its panel and background: only the panel's rows hold dark pixels.
        ASSERT_TRUE(test::eventually(
            [&] {
                const auto before = screenshot(shots_, width_);
                panel_ = before.empty() ? 0 : panel_rows(before, width_);
                return panel_ > 0 && panel_ < 100 &&
                       test::dark_box(before, width_, panel_).width == 0;
            },
            20s))
            << "weston's shell did not draw its panel and background";

        test::write_settings_store(data_dir(), test::hidden_pocketsphinx_dictation);
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));
        ASSERT_TRUE(app_->wait_for_output(std::string(kUndelivered), 30s)) << app_->output();

        const double sentence = test::sentence_width(std::string(kUndelivered));
        std::string shown;
        // The card holds the sentence's width, and its last words are drawn, not cut.
        ASSERT_TRUE(test::eventually(
            [&] {
                card_ = test::dark_box(screenshot(shots_, width_), width_, panel_);
                if (!test::card_holds(card_, sentence))
                    return false;
                shown = card_text(shots_ / "screen.png", card_);
                return shown.find("Copy it from the history.") != std::string::npos;
            },
            30s))
            << "a card of " << card_.width << " by " << card_.height << " for a sentence "
            << sentence << " wide, showing: " << shown << "\n"
            << app_->output();
    }

    std::filesystem::path shots_ = home_.root() / "shots";
    int width_ = 0;
    int panel_ = 0;
    test::DarkBox card_;
};

TEST_F(NoticeFitsOnWeston, TheUndeliveredNoticeHoldsItsWholeSentence) {
    ASSERT_NO_FATAL_FAILURE(show_the_notice());
}

// On an output hardly wider than the notice, weston's place for the recording overlay, which
// is narrower, leaves no room to its right for the notice: the notice is placed for its own
// size, inside the output, and none of its sentence is lost at an edge.
class WestonNotice : public NoticeFitsOnWeston {
protected:
    void SetUp() override {
        weston_options_ = {.width = 520, .height = 480};
        NoticeFitsOnWeston::SetUp();
    }
};

TEST_F(WestonNotice, FitsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(show_the_notice());
    EXPECT_GT(card_.left, 0) << "the card touches the output's left edge";
    EXPECT_LT(card_.left + card_.width, width_)
        << "the card runs to the output's right edge: it starts at " << card_.left << " and is "
        << card_.width << " wide on an output " << width_ << " wide";
}

}  // namespace
}  // namespace wim_dax
