// A dictation of the running program on a headless weston, where neither keys nor the clipboard
// reach another application: the overlay and the history say the text could not be delivered,
// and the history entry holds it.

#include <csignal>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "overlay_notices.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/weston_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;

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

}  // namespace
}  // namespace wim_dax
