// Dictations of the running program into terminals: xterm and a VTE terminal on a private X
// server, held with Ctrl+Alt+Space, and foot on a headless sway. A terminal reads Control+V as a
// key of its own; the words must arrive in its line, where a shell in raw mode hands every byte
// to `cat`, and the history must say how they went in. The program runs with the dictation mode
// the onboarding makes for coding apps, which asks for Control+V. A terminal's selection, read
// aloud by its shortcut, must be read without Control+C, which would reach the terminal's
// program.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dictation_desktop.h"
#include "espeak_stand_in.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/sway_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// "he was not an ill disposed young man", 3 s.
constexpr const char* kReading =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

// The onboarding's coding mode for the terminal `app_id`, as its Modes step writes it.
Json coding_mode(const std::string& app_id) {
    return Json::array({{{"id", "coding-mode"},
                         {"name", "Coding"},
                         {"enabled", true},
                         {"priority", 100},
                         {"matchers", {{"bundle_ids", {app_id}}, {"url_patterns", Json::array()}}},
                         {"overrides",
                          {{"stt_language", "en"},
                           {"tone_id", "coding"},
                           {"paste_method", "ctrl_v"},
                           {"auto_submit", false},
                           {"append_trailing_space", false}}}}});
}

// The terminal's command line running a shell that shows `shown` on its first line, then takes
// every byte as it comes and writes it to `line`, once `ready` exists.
std::vector<std::string> terminal_command(std::vector<std::string> terminal, const fs::path& line,
                                          const fs::path& ready, const std::string& shown = "") {
    terminal.insert(
        terminal.end(),
        {"sh", "-c",
         fmt::format("printf '%s' '{}' && stty raw -echo && touch '{}' && exec cat > '{}'", shown,
                     ready.string(), line.string())});
    return terminal;
}

std::string text_of(const fs::path& file) {
    return fs::exists(file) ? test::read_file(file) : std::string();
}

struct Terminal {
    const char* name;
    std::vector<std::string> command;  // up to the option that runs a command
    const char* window_class;
    const char* note;
};

std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

void PrintTo(const Terminal& terminal, std::ostream* out) {
    *out << terminal.name;
}

// The class of the window the window manager names active: the last of the WM_CLASS strings.
std::string active_window_class() {
    const auto root =
        without_line_end(test::run_process_split({"xprop", "-root", "_NET_ACTIVE_WINDOW"}).out);
    const auto id = root.substr(root.rfind(' ') + 1);
    auto hint = without_line_end(test::run_process_split({"xprop", "-id", id, "WM_CLASS"}).out);
    if (!hint.ends_with('"'))
        return {};
    hint.pop_back();
    return hint.substr(hint.rfind('"') + 1);
}

class TerminalPaste : public test::DictationDesktopTest,
                      public ::testing::WithParamInterface<Terminal> {
protected:
    void TearDown() override {
        terminal_.reset();
        DictationDesktopTest::TearDown();
    }

    void start() {
        launch_app([&](Json& s) {
            s["push_to_talk"] = true;
            s["write_rules"] = coding_mode(GetParam().window_class);
        });
        ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", 60s))
            << app_->output();
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
    }

    void open_terminal(const std::string& shown = "") {
        const auto& terminal = GetParam();
        if (test::run_process({"sh", "-c", fmt::format("command -v {}", terminal.name)})
                .exit_code != 0)
            GTEST_SKIP() << terminal.name << " is not installed";
        terminal_ = std::make_unique<test::BackgroundProcess>(
            terminal_command(terminal.command, line_, ready_, shown));
        ASSERT_TRUE(test::eventually([&] { return fs::exists(ready_); }, 30s))
            << terminal_->output();
        ASSERT_TRUE(
            test::eventually([&] { return active_window_class() == terminal.window_class; }, 10s))
            << active_window_class();
    }

    fs::path line_ = home_.root() / "line";
    fs::path ready_ = home_.root() / "ready";
    std::unique_ptr<test::BackgroundProcess> terminal_;
};

TEST_P(TerminalPaste, HeldDictationsArriveInTheTerminalsLine) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(open_terminal());
    std::string words;
    for (std::size_t held = 1; held <= 2; ++held) {
        SCOPED_TRACE(fmt::format("dictation {}", held));
        hold_shortcut_while_playing(kReading);
        ASSERT_TRUE(app_->wait_for_output(
            fmt::format("Saved transcription to history (id={})", held), 120s))
            << app_->output();
        const auto rows = test::history_rows(data_dir() / "history.db");
        ASSERT_EQ(rows.size(), held);
        ASSERT_TRUE(rows.back().pasted_text) << app_->output();
        EXPECT_NE(rows.back().pasted_text->find("young man"), std::string::npos);
        EXPECT_EQ(rows.back().delivery_note, GetParam().note);
        words += *rows.back().pasted_text;
        EXPECT_TRUE(test::eventually([&] { return text_of(line_) == words; }, 20s))
            << "the terminal's line: \"" << text_of(line_) << "\"\n"
            << app_->output();
    }
    EXPECT_TRUE(app_->wait_for_output("(requested: CtrlV)", 1s)) << app_->output();
}

// The text the terminal shows on its first line, selected with three clicks as a person does.
constexpr const char* kShownLine = "the quick brown fox jumps over the lazy dog";

TEST_P(TerminalPaste, ItsSelectionIsReadAloudWithoutAControlC) {
    // espeak-ng, the system voice, behind a stand-in that writes down what it is asked to say.
    const auto bin = home_.root() / "bin";
    const auto spoken = home_.root() / "spoken";
    const auto missing = test::write_espeak_stand_in(bin, spoken);
    ASSERT_FALSE(missing) << *missing;
    home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
    launch_app([&](Json& s) {
        s["tts_enabled"] = true;
        s["selected_tts_provider_id"] = "system_builtin";
    });
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    ASSERT_NO_FATAL_FAILURE(open_terminal(kShownLine));

    // Three clicks on the first line select it; xterm's selection is the primary selection.
    ASSERT_EQ(test::run_process({"xdotool", "getactivewindow", "mousemove", "--window", "%1", "30",
                                 "8", "click", "--repeat", "3", "--delay", "80", "1"})
                  .exit_code,
              0);
    ASSERT_TRUE(test::eventually(
        [] {
            return without_line_end(
                       test::run_process_split({"xclip", "-selection", "primary", "-o"}).out) ==
                   kShownLine;
        },
        10s))
        << "the terminal's selection: "
        << test::run_process_split({"xclip", "-selection", "primary", "-o"}).out;

    // Ctrl+Alt+Shift+S, pressed and let go one key after the other.
    ASSERT_NO_FATAL_FAILURE(press_chord({test::keycodes::kCtrlLeft, test::keycodes::kAltLeft,
                                         test::keycodes::kShiftLeft, test::keycodes::kS}));
    ASSERT_TRUE(app_->wait_for_output("trigger Some(\"speak_selection\")", 60s)) << app_->output();
    EXPECT_TRUE(test::eventually(
        [&] { return text_of(spoken).find(kShownLine) != std::string::npos; }, 60s))
        << "espeak-ng was asked to say: \"" << text_of(spoken) << "\"\n"
        << app_->output();
    // Nothing reached the terminal's program: no Control+C (byte 3), no other key.
    EXPECT_EQ(text_of(line_), "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalPaste,
    ::testing::Values(
        Terminal{"xterm",
                 {"xterm", "-e"},
                 "XTerm",
                 "Typed into XTerm, whose paste key does not paste the clipboard"},
        Terminal{"xfce4-terminal",
                 {"xfce4-terminal", "--disable-server", "--hide-menubar", "--hide-toolbar", "-x"},
                 "Xfce4-terminal",
                 "Pasted into Xfce4-terminal with Ctrl+Shift+V, the paste key of a terminal"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::erase(name, '-');
        return name;
    });

// foot on sway, a native Wayland terminal known by its app id.
class WaylandTerminalPaste : public test::WaylandDictationDesktop<test::SwayTest> {
protected:
    void TearDown() override {
        terminal_.reset();
        WaylandDictationDesktop::TearDown();
    }

    fs::path line_ = home_.root() / "line";
    fs::path ready_ = home_.root() / "ready";
    std::unique_ptr<test::BackgroundProcess> terminal_;
};

TEST_F(WaylandTerminalPaste, ADictationArrivesInFootsLine) {
    if (test::run_process({"sh", "-c", "command -v foot"}).exit_code != 0)
        GTEST_SKIP() << "foot is not installed";
    test::write_settings_store(data_dir(), [](Json& s) {
        test::hidden_pocketsphinx_dictation(s);
        s["write_rules"] = coding_mode("foot");
    });
    app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    terminal_ =
        std::make_unique<test::BackgroundProcess>(terminal_command({"foot"}, line_, ready_));
    ASSERT_TRUE(test::eventually([&] { return fs::exists(ready_); }, 30s)) << terminal_->output();
    ASSERT_TRUE(sway_->wait_for_focus("foot", 10s)) << sway_->focused_app_id();

    ASSERT_NO_FATAL_FAILURE(test::dictate_by_signal(*app_));
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].pasted_text) << app_->output();
    EXPECT_EQ(*rows[0].pasted_text, test::kGoForwardText);
    EXPECT_EQ(rows[0].delivery_note,
              "Pasted into foot with Ctrl+Shift+V, the paste key of a terminal");
    EXPECT_TRUE(test::eventually([&] { return text_of(line_) == test::kGoForwardText; }, 20s))
        << "the terminal's line: \"" << text_of(line_) << "\"\n"
        << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
