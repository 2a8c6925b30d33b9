// The program stays up under many clicks in its pages while the pages are open in three windows
// (the main window, the detail panel and the model hub, beside the recording overlay's page),
// each of which hears every settings change: the push-to-talk switch of Settings → Shortcuts,
// flipped again and again, and watch folders added one after another on the File Transcription page
// through the folder dialog. PAGES_UNDER_CLICKS="SWITCHES,FOLDERS" sets the rounds of a longer run
// by hand.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pages/desktop_pages.h"
#include "pages/page_steps.h"
#include "pages/second_client.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Rounds {
    int switches = 24;
    int folders = 4;
};

// Read before any test's home clears the environment.
const Rounds kRounds = [] {
    Rounds rounds;
    if (const char* given = std::getenv("PAGES_UNDER_CLICKS")) {
        std::sscanf(given, "%d,%d", &rounds.switches, &rounds.folders);
    }
    return rounds;
}();

// Moves the window to the right half of the screen, again until it is there: a move sent while
// the window manager still places the new window is undone by the placement.
bool moved_right(const std::string& window) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        xdotool({"windowmove", window, "1250", "0"});
        const auto geometry = run_process({"xdotool", "getwindowgeometry", "--shell", window});
        const auto at = geometry.output.find("X=");
        if (at != std::string::npos && std::stoi(geometry.output.substr(at + 2)) >= 1200) {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

class PagesUnderClicks : public DesktopPagesX11 {
protected:
    PagesUnderClicks() {
        screen_ = "2304x1024x24";  // the panel and the hub stand right of the main window
        home_.set_env("WIM_DAX_LOG", "info,shell=debug,bridge=debug");
        home_.set_env("WIM_DAX_TEST_BRIDGE", (home_.root() / "bridge.json").string());
    }

    // The detail panel and the model hub, opened as the pages open them and moved right of the
    // main window once their pages answer. The hub dims the main window while it is in front; a
    // click on the main window's title bar, as a person gives it, hides the hub, and the panel
    // stays open beside it.
    void open_other_windows() {
        const auto address = bridge_address(
            nlohmann::json::parse(read_file(home_.root() / "bridge.json"), nullptr, false));
        ASSERT_TRUE(address) << address.error();
        const struct {
            const char* section;
            const char* label;
            int width;
        } windows[] = {{"write-profiles", "detail-view", 800},
                       {"model-hub", "model-hub-view", 1000}};
        for (const auto& [section, label, width] : windows) {
            const auto shown =
                call_as(*address, "main", "show_detail_view", {{"section", section}});
            ASSERT_TRUE(shown) << shown.error();
            ASSERT_EQ((*shown)["status"], "ok") << shown->dump();
            const std::string answered = std::string("from window '") + label + "' answered ok";
            ASSERT_TRUE(app_->wait_for_output(answered, 60s)) << app_->output();
            const auto window = wim_dax_window([width](int shown) { return shown == width; });
            ASSERT_FALSE(window.empty()) << "no window for " << label;
            ASSERT_TRUE(moved_right(window)) << label << " stays over the main window";
        }
        click(300, -10);
    }

    // A click on the option `card`, again until the stored push-to-talk reads `held`.
    void choose_push_to_talk(const WordBox& card, bool held) {
        const bool stored = act_until_taken(
            [&] { click(card.centre_x(), card.centre_y()); },
            [&] { return stored_setting(data_dir(), "/push_to_talk", held, 5s) == held; });
        ASSERT_TRUE(stored) << "push_to_talk never became " << held << "\n" << app_->output();
    }

    bool app_runs() { return !app_->wait(0ms).has_value(); }
};

TEST_F(PagesUnderClicks, ThePushToTalkSwitchFlippedAgainAndAgain) {
    ASSERT_NO_FATAL_FAILURE(open_other_windows());
    ASSERT_NO_FATAL_FAILURE(reach("Settings", "Shortcuts"));
    ASSERT_NO_FATAL_FAILURE(reach("Shortcuts", "Toggle"));
    const auto toggle = wait_for_word(window_, "Toggle", 45s);
    const auto hold = wait_for_word(window_, "Push-to-talk", 45s);
    ASSERT_FALSE(toggle.empty() || hold.empty()) << "the push-to-talk cards are not on screen";
    for (int round = 0; round < kRounds.switches; ++round) {
        SCOPED_TRACE(round);
        const bool held = round % 2 == 1;
        ASSERT_NO_FATAL_FAILURE(choose_push_to_talk(held ? hold.front() : toggle.front(), held));
        ASSERT_TRUE(app_runs()) << app_->output();
    }
    (void)run_process({"import", "-window", window_, "pages_under_clicks_switch.png"});
}

TEST_F(PagesUnderClicks, WatchFoldersAddedOneAfterAnother) {
    ASSERT_NO_FATAL_FAILURE(open_other_windows());
    ASSERT_NO_FATAL_FAILURE(reach("Transcription", "Add"));
    std::optional<WordBox> button;  // where the button was read last
    for (int round = 0; round < kRounds.folders; ++round) {
        SCOPED_TRACE(round);
        const fs::path folder = home_.root() / ("watched-" + std::to_string(round));
        fs::create_directories(folder);
        // The button reads "+ Add folder" (its plus sign is read glued to the word at times);
        // after the first add the page shows the folders, with the toolbar in another place,
        // where it then stays: when the button is not read, it is where it was.
        const bool opened = act_until_taken(
            [&] {
                auto add = wait_for_word(window_, "Add", button ? 20s : 45s, true);
                if (add.empty() && button) {
                    add.push_back(*button);
                }
                ASSERT_FALSE(add.empty())
                    << "no Add folder on screen, which reads: " << last_read();
                button = add.front();
                click(button->centre_x(), button->centre_y());
            },
            [&] { return !active_window_other_than(window_, 5s).empty(); });
        ASSERT_TRUE(opened) << "no folder dialog; the window reads: " << last_read() << "\n"
                            << app_->output();
        // The chooser, which the window manager made active, opens on its recent files, where a
        // typed folder is not taken: Alt+Home goes to the home folder first.
        xdotool({"key", "alt+Home"});
        xdotool({"key", "ctrl+l"});
        xdotool({"type", "--delay", "5", folder.string()});
        const auto watched = [&](const nlohmann::json& settings) {
            const auto& folders = settings.value("watch_folders", nlohmann::json::array());
            return std::ranges::any_of(folders, [&](const nlohmann::json& each) {
                return each.value("path", "") == folder.string();
            });
        };
        xdotool({"key", "Return"});
        const bool added = stored_settings_pass(data_dir(), watched, 20s);
        ASSERT_TRUE(added) << "the folder " << folder << " was not added\n" << app_->output();
        ASSERT_TRUE(app_runs()) << app_->output();
    }
    (void)run_process({"import", "-window", window_, "pages_under_clicks_folders.png"});
}

}  // namespace
}  // namespace wim_dax::test
