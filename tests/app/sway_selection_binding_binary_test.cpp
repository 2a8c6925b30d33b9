// The selection shortcuts of the Settings page bound in sway as the README writes them: the
// compositor runs `wim_dax --speak-selection` (and the others) on the key press, and the running
// program acts on the selection of the window in front, a native GTK entry or foot. sway takes
// the keys, so the terminal gets none of them (Ctrl+Alt+Shift+S would reach foot as ESC and
// XOFF); it receives the delivered text and nothing else.

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "desktop_session.h"
#include "dictation_fixture.h"
#include "espeak_stand_in.h"
#include "settings/settings_defaults.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/gtk_entry_window.h"
#include "support/sway_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using input_synthesis::Key;
using input_synthesis::NamedKey;
using input_synthesis::RawKey;
using Json = nlohmann::json;

constexpr const char* kSelected = "the quick brown fox jumps over the lazy dog";
constexpr const char* kAnswer = "der schnelle braune Fuchs";

// Every sway line of the README, as a user copies them into the compositor's configuration.
std::vector<std::string> readme_sway_lines() {
    std::ifstream readme(fs::path(WIM_DAX_SOURCE_DIR) / "README.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);) {
        const auto start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 8, "bindsym ") == 0)
            lines.push_back(line.substr(start));
    }
    return lines;
}

// The keys of the README's line that runs `flag`, as sway spells them ("Ctrl+Alt+Shift+s");
// empty when no line runs it.
std::string readme_chord(const std::string& flag) {
    for (const auto& line : readme_sway_lines()) {
        if (line.ends_with("exec wim_dax " + flag))
            return line.substr(8, line.find(' ', 8) - 8);
    }
    return {};
}

// The chord's keys in the order they are pressed; X key codes, as the virtual keyboard takes.
std::vector<Key> keys_of(const std::string& chord) {
    static const std::map<std::string, Key> named{
        {"Ctrl", Key{NamedKey::Control}}, {"Alt", Key{RawKey{64}}}, {"Shift", Key{NamedKey::Shift}},
        {"s", Key{RawKey{39}}},           {"w", Key{RawKey{25}}},   {"t", Key{RawKey{28}}},
    };
    std::vector<Key> keys;
    for (std::size_t at = 0; at <= chord.size();) {
        const auto end = std::min(chord.find('+', at), chord.size());
        const auto found = named.find(chord.substr(at, end - at));
        if (found == named.end())
            return {};
        keys.push_back(found->second);
        at = end + 1;
    }
    return keys;
}

enum class Front { GtkEntry, Foot };

struct Case {
    const char* name;
    const char* binding;  // the shortcut's id on the Settings page
    const char* flag;     // what the README binds to it
    bool speaks;          // the selection is read aloud, not replaced
    bool listens;         // a spoken instruction between two presses
    Front front;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SwayBinding : public test::WaylandDictationDesktop<test::SwayTest>,
                    public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        // sway runs the bindings' `wim_dax` from its PATH, as it would the installed program;
        // espeak-ng, the system voice, is behind a stand-in that writes down what it says.
        const auto program_dir = fs::path(WIM_DAX_BINARY).parent_path().string();
        const auto bin = home_.root() / "bin";
        if (const auto missing = test::write_espeak_stand_in(bin, spoken_))
            GTEST_SKIP() << *missing;
        home_.set_env("PATH", bin.string() + ":" + program_dir + ":" + std::getenv("PATH"));
        sway_options_.config = readme_sway_lines();
        WaylandDictationDesktop::SetUp();
        chat_.on("POST", "/v1/chat/completions", [](const test::ReceivedRequest&) {
            return test::ScriptedResponse{
                .body = Json{{"choices", {{{"message", {{"content", kAnswer}}}}}}}.dump()};
        });
    }

    void TearDown() override {
        if (entry_)
            (void)entry_->close();
        terminal_.reset();
        WaylandDictationDesktop::TearDown();
    }

    // The program hidden, reading aloud with the system voice, rewriting and translating
    // through the chat service on 127.0.0.1.
    void start_program() {
        test::write_settings_store(data_dir(), [&](Json& s) {
            test::hidden_pocketsphinx_dictation(s);
            s["tts_enabled"] = true;
            s["selected_tts_provider_id"] = "system_builtin";
            s["screen_context_enabled"] = false;
            s["post_process_providers"] = Json::array(
                {{{"id", "custom"}, {"label", "Custom"}, {"base_url", chat_.base_url() + "/v1"}}});
            s["post_process_enabled"] = true;  // rewriting asks for it
            s["post_process_provider_id"] = "custom";
            s["post_process_models"] = {{"custom", "llama3.2"}};
            s["translation_provider_id"] = "custom";
            s["translation_model_ids"] = {{"custom", "llama3.2"}};
            s["translation_target_language"] = "de";
        });
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
    }

    // The window in front with kSelected selected.
    void open_front() {
        if (GetParam().front == Front::GtkEntry) {
            entry_ = std::make_unique<test::GtkEntryWindow>(kSelected);  // starts selected
            ASSERT_TRUE(entry_->ready()) << entry_->output();
            ASSERT_TRUE(sway_->wait_for_focus("gtk_entry_window", 10s)) << sway_->focused_app_id();
            return;
        }
        if (test::run_process({"sh", "-c", "command -v foot"}).exit_code != 0)
            GTEST_SKIP() << "foot is not installed";
        // A shell that shows kSelected, then hands every byte it gets to `cat`.
        terminal_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
            "foot", "sh", "-c",
            fmt::format("printf '%s' '{}' && stty raw -echo && touch '{}' && exec cat > '{}'",
                        kSelected, ready_.string(), line_.string())});
        ASSERT_TRUE(test::eventually([&] { return fs::exists(ready_); }, 30s))
            << terminal_->output();
        ASSERT_TRUE(sway_->wait_for_focus("foot", 10s)) << sway_->focused_app_id();
        // The headless session has no pointer: foot's search finds the shown line and, on
        // Return, keeps it selected in the primary selection. foot's program sees none of it.
        for (const std::vector<std::string>& typed :
             {std::vector<std::string>{"wtype", "-M", "ctrl", "-M", "shift", "r", "-m", "shift",
                                       "-m", "ctrl"},
              std::vector<std::string>{"wtype", kSelected},
              std::vector<std::string>{"wtype", "-k", "Return"}}) {
            const auto run = test::run_process(typed);
            ASSERT_EQ(run.exit_code, 0) << run.output;
        }
        ASSERT_TRUE(test::eventually(
            [] {
                return test::run_process_split({"wl-paste", "-p", "-n"}).out == kSelected;
            },
            10s))
            << "foot's selection: " << test::run_process_split({"wl-paste", "-p", "-n"}).out;
    }

    // The README's keys pressed and let go, one after the other.
    void press_chord(const std::vector<Key>& keys) {
        auto& keyboard = sway_->keyboard();
        for (const Key& key : keys)
            ASSERT_TRUE(keyboard.press(key));
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            ASSERT_TRUE(keyboard.release(*key));
    }

    // The text the front window holds now.
    std::string front_text() const {
        return GetParam().front == Front::GtkEntry ? entry_->text_now() : test::read_file(line_);
    }

    test::FakeHttpServer chat_;
    fs::path spoken_ = home_.root() / "spoken";
    fs::path line_ = home_.root() / "line";
    fs::path ready_ = home_.root() / "ready";
    std::unique_ptr<test::GtkEntryWindow> entry_;
    std::unique_ptr<test::BackgroundProcess> terminal_;
};

TEST_P(SwayBinding, EverySelectionShortcutBoundAsTheReadmeSays) {
    const Case& c = GetParam();
    const auto chord = readme_chord(c.flag);
    ASSERT_FALSE(chord.empty()) << "the README binds no key to " << c.flag;
    const auto listed = settings::default_shortcut_bindings().at(c.binding).default_binding;
    std::string lowered = chord;
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    EXPECT_EQ(lowered, listed) << "the README binds the keys the Settings page lists";
    const auto keys = keys_of(chord);
    ASSERT_FALSE(keys.empty()) << chord;

    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(open_front());
    ASSERT_NO_FATAL_FAILURE(press_chord(keys));
    if (c.listens) {
        ASSERT_TRUE(app_->wait_for_output("Recording started in", 60s)) << app_->output();
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(300ms);  // the tail through the capture path
        ASSERT_NO_FATAL_FAILURE(press_chord(keys));
    }

    if (c.speaks) {
        EXPECT_TRUE(test::eventually(
            [&] { return test::read_file(spoken_).find(kSelected) != std::string::npos; }, 60s))
            << "espeak-ng was asked to say: \"" << test::read_file(spoken_) << "\"\n"
            << app_->output();
        EXPECT_TRUE(chat_.requests("POST", "/v1/chat/completions").empty());
    } else {
        ASSERT_TRUE(test::eventually([&] { return front_text() == kAnswer; }, 120s))
            << "the window holds \"" << front_text() << "\"\n"
            << app_->output();
        const auto asked = chat_.requests("POST", "/v1/chat/completions");
        ASSERT_EQ(asked.size(), 1u) << app_->output();
        EXPECT_NE(asked[0].body.find(kSelected), std::string::npos) << asked[0].body;
        if (c.listens) {
            EXPECT_NE(asked[0].body.find(test::kGoForwardText), std::string::npos) << asked[0].body;
        }
    }
    // The front window got the delivered text or nothing: no key of the chord, no copy key.
    if (c.front == Front::Foot) {
        EXPECT_EQ(test::read_file(line_), c.speaks ? "" : kAnswer);
    } else if (c.speaks) {
        EXPECT_EQ(entry_->text_now(), "");  // unchanged since it opened
    }
}

INSTANTIATE_TEST_SUITE_P(
    , SwayBinding,
    ::testing::Values(
        Case{"ReadAloudInGtkEntry", "speak_selection", "--speak-selection", true, false,
             Front::GtkEntry},
        Case{"ReadAloudInFoot", "speak_selection", "--speak-selection", true, false, Front::Foot},
        Case{"RewriteInGtkEntry", "rewrite_selection", "--rewrite-selection", false, true,
             Front::GtkEntry},
        Case{"RewriteInFoot", "rewrite_selection", "--rewrite-selection", false, true, Front::Foot},
        Case{"TranslateInGtkEntry", "translate_selection", "--translate-selection", false, false,
             Front::GtkEntry},
        Case{"TranslateInFoot", "translate_selection", "--translate-selection", false, false,
             Front::Foot}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax
