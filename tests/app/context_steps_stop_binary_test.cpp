// A dictation's stop while the screen capture hangs: on sway the program reads the screen
// through grim, here a stand-in that never answers, and the stop comes as sway's binding sends
// it, a second launch handed to the running program. The capture may take its whole time limit
// (screen_context_ocr_timeout_ms) and more, but the dictation's text must not wait for it: the
// context of a stop is what is at hand then.

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/sway_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Far longer than a short dictation takes to turn into text, so that a stop held by the capture
// cannot pass for a slow one.
constexpr auto kCaptureBudget = 40s;

class StopBudget : public test::WaylandDictationDesktop<test::SwayTest> {
protected:
    void SetUp() override {
        // grim, as the program finds it on PATH: it says it started, then hangs while the
        // program that ran it lives, and ends with it.
        const auto bin = home_.root() / "bin";
        fs::create_directories(bin);
        test::write_file(bin / "grim",
                         fmt::format("#!/bin/sh\ntouch '{}'\nwhile kill -0 $PPID 2>/dev/null; do "
                                     "sleep 0.2; done\n",
                                     grim_started_.string()));
        fs::permissions(bin / "grim", fs::perms::owner_all);
        home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
        WaylandDictationDesktop::SetUp();
    }

    fs::path grim_started_ = home_.root() / "grim-started";
};

TEST_F(StopBudget, ContextStepsNeverHoldTheStop) {
    test::write_settings_store(data_dir(), [](nlohmann::json& s) {
        test::hidden_pocketsphinx_dictation(s);
        s["screen_context_enabled"] = true;
        s["screen_context_ocr_timeout_ms"] =
            std::chrono::duration_cast<std::chrono::milliseconds>(kCaptureBudget).count();
    });
    app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();

    // As sway's binding does: a launch on the press, another on the release.
    ASSERT_EQ(test::run_process({WIM_DAX_BINARY, "--start-transcription"}).exit_code, 0);
    ASSERT_TRUE(app_->wait_for_output("Recording started in", 60s)) << app_->output();
    // The dictation's start asks for a capture, which now hangs.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(grim_started_); }, 30s)) << app_->output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail through the capture path
    const auto stopped = Clock::now();
    ASSERT_EQ(test::run_process({WIM_DAX_BINARY, "--stop-transcription"}).exit_code, 0);
    const bool saved =
        app_->wait_for_output("Saved transcription to history (id=1)", 3 * kCaptureBudget);
    const auto took = Clock::now() - stopped;
    ASSERT_TRUE(saved) << app_->output() << test::thread_stacks(app_->pid());
    EXPECT_LT(took, kCaptureBudget)
        << "the text waited for the capture: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
        << app_->output();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, test::kGoForwardText);
}

}  // namespace
}  // namespace wim_dax
