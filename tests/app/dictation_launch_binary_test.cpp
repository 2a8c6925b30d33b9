// A desktop's dictation binding pressed while the program is not running yet: the launch starts
// the program hidden, even on a desktop without a tray, and its command is the first dictation,
// whose words land in the field that kept the focus.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "dictation_desktop.h"
#include "support/gtk_entry_window.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

class DictationLaunch : public test::DictationDesktopTest {
protected:
    void SetUp() override {
        with_tray_host_ = false;  // a hidden start would otherwise show the window
        DictationDesktopTest::SetUp();
    }
};

TEST_F(DictationLaunch, AToggleThatStartsTheProgramStartsHiddenAndIsTheFirstDictation) {
    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    test::write_settings_store(data_dir(), [](nlohmann::json& s) {
        test::offline_dictation(s);
        s["clipboard_handling"] = "copy_to_clipboard";
    });
    app_ = std::make_unique<test::BackgroundProcess>(
        std::vector<std::string>{WIM_DAX_BINARY, "--toggle-transcription"});
    ASSERT_TRUE(app_->wait_for_output("dictation_launch=true", 60s)) << app_->output();
    EXPECT_TRUE(app_->wait_for_output("tray_available=false", 0s)) << app_->output();
    ASSERT_TRUE(app_->wait_for_output("Recording started in", test::kLogWait)) << app_->output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail, captured
    test::BackgroundProcess stop({WIM_DAX_BINARY, "--toggle-transcription"});
    EXPECT_EQ(stop.wait(test::kQuitWait), 0) << stop.output();
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", 60s))
        << app_->output();
    EXPECT_TRUE(entry.changed(10s)) << entry.output() << app_->output();
    const auto text = entry.close();
    ASSERT_TRUE(text) << entry.output();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows.front().pasted_text);
    EXPECT_NE(rows.front().pasted_text->find("forward"), std::string::npos)
        << *rows.front().pasted_text;
    EXPECT_EQ(*text, *rows.front().pasted_text);
}

}  // namespace
}  // namespace wim_dax::app
