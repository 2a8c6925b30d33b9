// The first dictation after a start, on a desktop without a tray, as a person meets it: the
// program starts as its login entry or the application menu starts it while another program's
// entry has the focus, and a second later the person holds the shortcut and speaks from the press
// on. The whole sentence
// lands in that entry, heard by the built-in recogniser on Whisper Base, however far the program
// still is with its start.

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "dictation_desktop.h"
#include "first_dictation_words.h"
#include "login_entry.h"
#include "placed_whisper.h"
#include "support/gtk_entry_window.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

struct Start {
    const char* name;
    bool login_entry;  // else the plain command of the application menu
};

void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name;
}

class StartedFromTheLoginEntry : public test::DictationDesktopTest {
protected:
    void SetUp() override {
        with_tray_host_ = false;
        home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER");
        DictationDesktopTest::SetUp();
    }

    // A fresh home's settings but for the start sound, which would play into the microphone, and
    // the pasted text left on the clipboard, so that the entry's read of the paste does not race
    // the clipboard's restore; then the program as its login entry (or the menu) starts it.
    void start_as(bool login_entry) {
        test::write_settings_store(data_dir(), [](nlohmann::json& s) {
            s["audio_feedback"] = false;
            s["clipboard_handling"] = "copy_to_clipboard";
        });
        const auto command = login_entry ? test::login_entry_command(home_.config_dir(), binary_)
                                         : std::vector<std::string>{binary_};
        ASSERT_FALSE(command.empty());
        app_ = std::make_unique<test::BackgroundProcess>(command);
    }

    // The keys let go as a hand does, Space first; `text` is what the entry then holds.
    void let_go_and_read(test::GtkEntryWindow& entry, std::optional<std::string>& text) {
        let_go(test::LetGo::SpaceFirst, 120ms);
        ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
            << app_->output();
        EXPECT_TRUE(entry.changed(30s)) << entry.output() << app_->output();
        text = entry.close();
        ASSERT_TRUE(text) << entry.output();
    }

    // Ctrl, Alt and Space pressed one after the other as a hand does.
    void press_by_hand() {
        ASSERT_NO_FATAL_FAILURE(open_keyboard());
        for (const unsigned key :
             {test::keycodes::kCtrlLeft, test::keycodes::kAltLeft, test::keycodes::kSpace}) {
            keyboard_->press(key);
            std::this_thread::sleep_for(70ms);  // the hand
        }
    }
};

class FirstDictationAfterStart : public StartedFromTheLoginEntry,
                                 public ::testing::WithParamInterface<Start> {};

TEST_P(FirstDictationAfterStart, PutsTheWholeSentenceIntoTheFocusedEntry) {
    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    ASSERT_NO_FATAL_FAILURE(start_as(GetParam().login_entry));
    std::this_thread::sleep_for(1s);  // the person, a second after the start
    // A hold before the program has its shortcuts reaches the entry instead; a loaded machine
    // takes longer than the second to get there.
    ASSERT_TRUE(app_->wait_for_output("Shortcuts ready ", test::kLogWait)) << app_->output();
    {
        // The person speaks as the keys go down.
        const std::jthread voice([] { play(test::jfk_recording()); });
        ASSERT_NO_FATAL_FAILURE(press_by_hand());
    }
    std::optional<std::string> text;
    ASSERT_NO_FATAL_FAILURE(let_go_and_read(entry, text));
    test::expect_the_first_dictations_words(*text, app_->output());
    const std::string output = app_->output();
    if (const auto ready = output.find("Shortcuts ready "); ready != std::string::npos)
        std::cout << output.substr(ready, output.find('\n', ready) - ready) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstDictationAfterStart,
                         ::testing::Values(Start{"AsTheLoginEntry", true},
                                           Start{"FromTheApplicationMenu", false}),
                         [](const auto& info) { return std::string(info.param.name); });

using HoldDuringStart = StartedFromTheLoginEntry;

// The shortcut held as the program starts, before it has its shortcuts, and let go once it has
// them: the press went to the entry, but the hold is taken from the moment the shortcut is
// there, and what was said from then on is heard.
TEST_F(HoldDuringStart, AHoldBegunBeforeTheShortcutsAreReadyIsHeard) {
    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    ASSERT_NO_FATAL_FAILURE(start_as(true));
    {
        const std::jthread voice([] { play(test::jfk_recording()); });
        ASSERT_NO_FATAL_FAILURE(press_by_hand());
        ASSERT_TRUE(
            app_->wait_for_output("keys were held before the shortcuts were ready", test::kLogWait))
            << app_->output();
    }
    std::optional<std::string> text;
    ASSERT_NO_FATAL_FAILURE(let_go_and_read(entry, text));
    EXPECT_NE(
        cli::regression::normalize_for_match(*text).find("ask what you can do for your country"),
        std::string::npos)
        << *text << "\n"
        << app_->output();
    // The shortcuts are added several times during a start; the held keys are told once.
    const auto log = app_->output();
    const std::string held = "keys were held before the shortcuts were ready";
    std::size_t told = 0;
    for (auto at = log.find(held); at != std::string::npos; at = log.find(held, at + 1)) {
        ++told;
    }
    EXPECT_EQ(told, 1u) << log;
}

}  // namespace
}  // namespace wim_dax::app
