// The settings view and the dictate workspace in the program's own main window on a private X
// server with openbox: the keyboard goes through XTest, the window is read back by OCR to find
// where to click, and what the user chose must land in the stored settings or history.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "history/history_files.h"
#include "pages/desktop_pages.h"
#include "pages/page_steps.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/x11_keycodes.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The settings view on the pages' desktop.
class SettingsViewX11 : public DesktopPagesX11 {};

TEST_F(SettingsViewX11, TheTranscribeBindingCapturedThroughTheShellIsStored) {
    show_settings_section("Shortcuts");
    // The transcribe row comes first; the bindings below it hold Alt too, and so does the
    // header's picture of the dictation's keys, above the line under it ("Tap a chord ...").
    const bool recording = act_until_taken(
        [&] {
            auto alt = wait_for_word(window_, "Alt", 45s);
            const auto caption = words_on_screen(window_, "chord");
            ASSERT_FALSE(caption.empty()) << "no header on screen";
            std::erase_if(alt, [&](const WordBox& box) { return box.top <= caption[0].top; });
            ASSERT_FALSE(alt.empty()) << "no binding on screen";
            const auto first = std::ranges::min_element(alt, {}, &WordBox::top);
            click(first->centre_x(), first->centre_y());
        },
        [&] { return app_->wait_for_output("Started tolva-keys recording mode", 10s); });
    ASSERT_TRUE(recording) << app_->output();
    std::this_thread::sleep_for(1s);  // the listener's own connection selects its events

    namespace keys = keycodes;
    keyboard_->press(keys::kCtrlLeft);
    keyboard_->press(keys::kShiftLeft);
    keyboard_->press(keys::kK);
    keyboard_->release(keys::kK);
    keyboard_->release(keys::kShiftLeft);
    keyboard_->release(keys::kCtrlLeft);

    // The shell names the side of each modifier held alone.
    EXPECT_EQ(stored_setting(data_dir(), "/bindings/transcribe/current_binding",
                             "ctrl_left+shift_left+K"),
              "ctrl_left+shift_left+K")
        << app_->output();
    EXPECT_TRUE(app_->wait_for_output("Stopped tolva-keys recording mode", test::kLogWait))
        << app_->output();
    (void)run_process({"import", "-window", window_, "settings_view_x11_shortcuts.png"});
}

TEST_F(SettingsViewX11, TheHistoryLimitTypedAndCommittedWithTabIsStored) {
    show_settings_section("Privacy");
    // The unit after the field; the row's description says "entries" too, further left.
    bool in_view = false;
    for (int scroll = 0; scroll < 12 && !in_view; ++scroll) {
        in_view = words_on_screen(window_, "entries", true).size() >= 2;
        if (!in_view) {
            pointer_to(800, 600);
            xdotool({"click", "--repeat", "3", "5"});  // the wheel, down
            std::this_thread::sleep_for(300ms);
        }
    }
    ASSERT_TRUE(in_view) << "the history limit row never came into view";
    // The wheel scrolls smoothly: a click while the row still moves misses the field, and the
    // stored limit says whether it was hit.
    const bool stored = act_until_taken(
        [&] {
            const auto entries = words_on_screen(window_, "entries", true);
            if (entries.size() < 2) {
                // Still moving, or not read this time: the next attempt looks again.
                std::this_thread::sleep_for(500ms);
                return;
            }
            // The field (5rem) ends where the unit begins, its spin buttons at its right end:
            // a click there steps the value and may leave the caret out of the field, so the
            // click goes to the text part, left of them.
            const auto unit = std::ranges::max_element(entries, {}, &WordBox::left);
            click(unit->left - 55, unit->centre_y());
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "30", "15"});
            xdotool({"key", "Tab"});
        },
        [&] { return stored_setting(data_dir(), "/history_limit", 15, 5s) == 15; }, 8);
    EXPECT_TRUE(stored) << app_->output();
    (void)run_process({"import", "-window", window_, "settings_view_x11_privacy.png"});
}

// The Refine mode's pages in the same window: a phrase key stored before the start is listed.
class RefinePagesX11 : public SettingsViewX11 {
protected:
    void change_settings(nlohmann::json& settings) override {
        settings["snippets"] = nlohmann::json::array({{{"id", "snippet_1_abcdef"},
                                                       {"trigger", "coffee order"},
                                                       {"expansion", "Large oat latte please"},
                                                       {"enabled", true}}});
    }
};

TEST_F(RefinePagesX11, PhraseKeysListsTheStoredKey) {
    // The modes sit in the title bar, above everything else.
    const auto refine = wait_for_word(window_, "Refine", 30s);
    ASSERT_FALSE(refine.empty()) << "no Refine mode on screen";
    const auto mode = std::ranges::min_element(refine, {}, &WordBox::top);
    click(mode->centre_x(), mode->centre_y());
    click_in_sidebar("Phrase");
    EXPECT_FALSE(wait_for_word(window_, "latte", 45s).empty()) << app_->output();
    (void)run_process({"import", "-window", window_, "refine_pages_x11_phrase_keys.png"});
}

// The dictate workspace in the same window: a misheard word corrected in a dictation's
// transcript is stored in the history, and the command menu opens Meetings.
class DictateWorkspaceX11 : public SettingsViewX11 {
protected:
    void wait_for_history_database() const {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(files_.db_path()) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(fs::exists(files_.db_path()));
    }

    // The stored transcription once it reads `wanted`, within 20 seconds; else the last read.
    std::optional<std::string> stored_text(std::int64_t id, const std::string& wanted) const {
        std::optional<std::string> text;
        for (int tries = 0; tries < 200 && text != wanted; ++tries) {
            text = files_.text_column(id, "transcription_text");
            std::this_thread::sleep_for(100ms);
        }
        return text;
    }

    // The place of `word` right of the sidebar, within `limit`.
    std::optional<WordBox> in_content(const std::string& word, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        do {
            auto found = words_on_screen(window_, word);
            std::erase_if(found, [](const WordBox& box) { return box.left <= 250; });
            if (!found.empty()) {
                return found.front();
            }
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

    history::test_support::HistoryFiles files_{[this] { return data_dir(); },
                                               [this] { wait_for_history_database(); }};
};

TEST_F(DictateWorkspaceX11, AWordCorrectedInTheTranscriptIsStoredAndCtrlKOpensMeetings) {
    const auto id = files_.insert_row({{"title", "Cat memo"},
                                       {"display_title", "Cat memo"},
                                       {"transcription_text", "I saw teh cat."},
                                       {"timestamp", std::int64_t{1767000000}}});
    // Home lists what the history holds when it is shown again.
    click_in_sidebar("Meetings");
    click_in_sidebar("Home");
    const auto row = in_content("teh", 45s);
    ASSERT_TRUE(row) << "the dictation is not listed";
    click(row->centre_x(), row->centre_y());  // the row opens its transcript
    ASSERT_FALSE(wait_for_word(window_, "Transcript", 30s).empty());
    const auto word = in_content("teh", 45s);
    ASSERT_TRUE(word) << "the transcript shows no word to correct";
    click(word->centre_x(), word->centre_y());
    std::this_thread::sleep_for(300ms);  // the field takes the focus a frame later
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "30", "the"});
    xdotool({"key", "Return"});
    EXPECT_EQ(stored_text(id, "I saw the cat."), "I saw the cat.") << app_->output();
    (void)run_process({"import", "-window", window_, "dictate_workspace_x11_transcript.png"});

    xdotool({"key", "ctrl+k"});
    // Letters typed before the menu's search field has the focus are lost.
    ASSERT_FALSE(wait_for_word(window_, "places", 45s).empty()) << "the command menu did not open";
    std::this_thread::sleep_for(500ms);
    xdotool({"type", "--delay", "30", "Meetings"});
    ASSERT_TRUE(in_content("Jump", 30s)) << "the menu does not offer Meetings";
    xdotool({"key", "Return"});
    // Only the Meetings section asks the user to choose their sources.
    EXPECT_TRUE(in_content("sources", 45s)) << "Meetings is not shown";
    (void)run_process({"import", "-window", window_, "dictate_workspace_x11_meetings.png"});
}

// The listen mode in the same window, with speech output on: the command menu goes to Listen,
// where Voice Design shows the program's own voice once its speech catalogue has answered.
class ListenModeX11 : public DictateWorkspaceX11 {
protected:
    void change_settings(nlohmann::json& settings) override { settings["tts_enabled"] = true; }
};

TEST_F(ListenModeX11, CtrlKToListenThenVoiceDesignShowsTheProgramsOwnVoice) {
    xdotool({"key", "ctrl+k"});
    // Letters typed before the menu's search field has the focus are lost.
    ASSERT_FALSE(wait_for_word(window_, "places", 45s).empty()) << "the command menu did not open";
    std::this_thread::sleep_for(500ms);
    xdotool({"type", "--delay", "30", "Listen"});
    ASSERT_TRUE(in_content("Go", 30s)) << "the menu does not offer Listen";
    xdotool({"key", "Return"});
    click_in_sidebar("Design");
    // The tools over the voice list are shown only with a voice to work on, not on the set-up card.
    EXPECT_TRUE(in_content("Tuning", 45s)) << "Voice Design shows no voice tools";
    EXPECT_TRUE(in_content("System", 10s)) << "the program's system voice is not listed";
    (void)run_process({"import", "-window", window_, "listen_mode_x11_voice_design.png"});
}

// Another program's drag source: a small window at the screen's top left that offers `uri` as a
// URI list, as a file manager does.
constexpr const char* kDragSource = R"(
import sys, gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gtk, Gdk
window = Gtk.Window(title="drag source")
window.set_default_size(200, 100)
window.move(0, 0)
window.set_keep_above(True)
box = Gtk.EventBox()
box.add(Gtk.Label(label="SOURCE"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                    Gdk.DragAction.COPY)
box.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris([sys.argv[1]]))
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda *args: print("ready", flush=True))
window.show_all()
Gtk.main()
)";

// A text file dragged from another program onto the Reader is read by the program and shown
// (the shell hands the page the dropped file's path), and it is read aloud in the window.
TEST_F(DictateWorkspaceX11, AFileDraggedFromAnotherProgramOpensInTheReaderAndIsReadAloud) {
    const auto notes = home_.root() / "river notes.txt";
    {
        std::ofstream out(notes);
        out << "Field notes\n\nWe crossed the river at the old stone bridge.\n";
        // Minutes of speech, so that it is still being read when a slow pass of the
        // recogniser over a loaded machine reads the window back.
        for (int i = 0; i < 6; ++i) {
            out << "\nThe water was high and brown after three days of rain, and the path along "
                   "the bank was soft underfoot. We walked slowly, counting the herons on the far "
                   "side, until the light began to fade and we turned back towards the village.\n";
        }
    }
    click_in_sidebar("Reader");
    ASSERT_TRUE(in_content("documents", 30s)) << "the Reader is not shown";
    std::string uri = "file://" + notes.string();
    uri.replace(uri.find(' '), 1, "%20");  // the list carries the name percent-encoded
    BackgroundProcess source({"/usr/bin/python3", "-c", kDragSource, uri});
    ASSERT_TRUE(source.wait_for_output("ready", 60s)) << source.output();
    std::this_thread::sleep_for(500ms);  // the window manager places it
    xdotool({"mousemove", "100", "50"});
    xdotool({"mousedown", "1"});
    // Past the drag threshold, then across to the Reader in small steps, as a hand moves.
    for (int step = 1; step <= 12; ++step) {
        xdotool({"mousemove", std::to_string(100 + step * 50), std::to_string(50 + step * 45)});
        std::this_thread::sleep_for(80ms);
    }
    std::this_thread::sleep_for(300ms);
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(in_content("bridge.", 45s)) << "the dropped file is not shown\n" << app_->output();
    (void)run_process({"import", "-window", window_, "dictate_workspace_x11_reader_drop.png"});
    // The document has just been laid out and may still move: Pause in place of Play, which
    // only the screen shows, says whether the click hit.
    const bool playing = act_until_taken(
        [&] {
            const auto play = in_content("Play", 45s);
            ASSERT_TRUE(play) << "no Play button in the Reader";
            click(play->centre_x(), play->centre_y());
        },
        [&] { return in_content("Pause", 30s).has_value(); });
    EXPECT_TRUE(playing) << app_->output();
    (void)run_process({"import", "-window", window_, "dictate_workspace_x11_reader_play.png"});
}

}  // namespace
}  // namespace wim_dax::test
