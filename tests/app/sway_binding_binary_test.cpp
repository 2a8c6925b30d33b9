// Dictations of the running program held through sway's own binding, as the README tells a sway
// user to write it: the compositor starts `wim_dax` on the key's press and again on its release,
// with Whisper on its real weights hearing the recording while the keys are down. A new user's
// onboarding on sway gives that binding and finishes with a dictation made through it.

#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "desktop_session.h"
#include "dictation_fixture.h"
#include "first_dictation_words.h"
#include "login_entry.h"
#include "pages/page_steps.h"
#include "placed_whisper.h"
#include "readme_sway_bindings.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/gtk_entry_window.h"
#include "support/microphone_playback.h"
#include "support/sway_session.h"
#include "support/test_bridge_app.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using input_synthesis::NamedKey;
using input_synthesis::RawKey;

using test::readme_sway_bindings;

// The same lines with sway left to repeat the held binding.
std::vector<std::string> repeating(std::vector<std::string> lines) {
    for (auto& line : lines) {
        if (const auto at = line.find("--no-repeat "); at != std::string::npos)
            line.erase(at, 12);
    }
    return lines;
}

// The processes a binding started that are still on their way to the running program.
std::set<pid_t> launches_of(std::string_view flag) {
    std::set<pid_t> found;
    std::error_code unlisted;
    for (const auto& entry : fs::directory_iterator("/proc", unlisted)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Empty for a launch that ends meanwhile, where a read straight from the file buffer
        // would throw.
        const std::string cmdline = test::read_file(entry.path() / "cmdline");
        if (cmdline.find(std::string(flag) + '\0') != std::string::npos &&
            cmdline.find("wim_dax") != std::string::npos)
            found.insert(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

class SwayBinding : public test::WaylandDictationDesktop<test::SwayTest> {
protected:
    void SetUp() override {
        // sway runs the binding's `wim_dax` from its PATH, as it would the installed program.
        const auto program_dir = fs::path(WIM_DAX_BINARY).parent_path().string();
        home_.set_env("PATH", program_dir + ":" + std::getenv("PATH"));
        sway_options_.xwayland = true;
        sway_options_.config = bindings();
        ASSERT_FALSE(sway_options_.config.empty()) << "the README gives sway no binding";
        WaylandDictationDesktop::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("DISPLAY", sway_->x_display());
    }

    void TearDown() override {
        if (window_)
            (void)window_->close();
        WaylandDictationDesktop::TearDown();
    }

    virtual std::vector<std::string> bindings() const { return readme_sway_bindings(); }

    // The program hidden with Whisper base, and a focused X11 entry under Xwayland.
    void start() {
        ASSERT_NO_FATAL_FAILURE(test::place_model(data_dir(), "base"));
        test::write_settings_store(data_dir(), [](nlohmann::json& s) {
            test::hidden_pocketsphinx_dictation(s);
            test::select_whisper(s, "base");
        });
        app_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{WIM_DAX_BINARY});
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 60s)) << app_->output();
        home_.set_env("GDK_BACKEND", "x11");
        window_ = std::make_unique<test::GtkEntryWindow>();
        ASSERT_TRUE(window_->ready()) << window_->output();
        ASSERT_TRUE(sway_->wait_for_focus("Gtk_entry_window", 10s)) << sway_->focused_app_id();
    }

    // Whether the running program has started its `nth` recording within `limit`.
    virtual bool recording_started(std::size_t nth, std::chrono::milliseconds limit) const {
        return app_->wait_for_output("Recording started in", limit, nth);
    }
    virtual std::string program_output() const { return app_->output(); }
    virtual pid_t program_pid() const { return app_->pid(); }

    // Holds Ctrl+Alt+Space while `speak` runs, then lets go of Space first, and of Ctrl+Alt
    // `gap` later.
    void hold(std::size_t nth, const std::function<void()>& speak,
              std::chrono::milliseconds gap = 0ms) {
        auto& keyboard = sway_->keyboard();
        for (const input_synthesis::Key key :
             {input_synthesis::Key{NamedKey::Control}, input_synthesis::Key{kAlt},
              input_synthesis::Key{kSpace}})
            ASSERT_TRUE(keyboard.press(key));
        ASSERT_TRUE(recording_started(nth, 60s))
            << program_output() << "\nsway:\n"
            << sway_->output()
            << "\nlaunches still running: " << launches_of("--start-transcription").size() << "\n"
            << test::thread_stacks(program_pid());
        speak();
        std::this_thread::sleep_for(300ms);  // the tail through the capture path
        ASSERT_TRUE(keyboard.release(kSpace));
        if (gap.count() > 0)
            std::this_thread::sleep_for(gap);  // the person's hand, not a wait for the program
        for (const input_synthesis::Key key :
             {input_synthesis::Key{kAlt}, input_synthesis::Key{NamedKey::Control}})
            ASSERT_TRUE(keyboard.release(key));
    }

    // A focused X11 entry under Xwayland, then the program as its login entry starts it, and the
    // person's second before the hold.
    void start_by_login_entry() {
        home_.set_env("GDK_BACKEND", "x11");
        window_ = std::make_unique<test::GtkEntryWindow>();
        ASSERT_TRUE(window_->ready()) << window_->output();
        ASSERT_TRUE(sway_->wait_for_focus("Gtk_entry_window", 10s)) << sway_->focused_app_id();
        home_.set_env("GDK_BACKEND", "wayland");
        const auto command = test::login_entry_command(home_.config_dir(), WIM_DAX_BINARY);
        ASSERT_FALSE(command.empty());
        app_ = std::make_unique<test::BackgroundProcess>(command);
        std::this_thread::sleep_for(1s);  // the person, a second after the start
    }

    static void speak_jfk() {
        const auto played = test::run_process(test::microphone_playback(test::jfk_recording()));
        ASSERT_EQ(played.exit_code, 0) << played.output;
    }

    static constexpr RawKey kAlt{64};
    static constexpr RawKey kSpace{65};
    std::unique_ptr<test::GtkEntryWindow> window_;
};

// sway's release binding fires when Space is let go; a person lets go of Ctrl+Alt a moment
// later, while the text is on its way.
TEST_F(SwayBinding, ReleaseGapCtrlAltLetGoAfterSpacePutsEachSentenceIntoTheEntry) {
    ASSERT_NO_FATAL_FAILURE(start());
    constexpr std::size_t kHolds = 3;
    std::string pasted;
    for (std::size_t nth = 1; nth <= kHolds; ++nth) {
        SCOPED_TRACE(nth);
        ASSERT_NO_FATAL_FAILURE(hold(nth, speak_jfk, 300ms));
        ASSERT_TRUE(app_->wait_for_output(
            "Saved transcription to history (id=" + std::to_string(nth) + ")", 120s))
            << app_->output();
        const auto rows = test::history_rows(data_dir() / "history.db");
        ASSERT_EQ(rows.size(), nth) << app_->output();
        EXPECT_EQ(rows.back().delivery_note, std::nullopt);
        ASSERT_TRUE(rows.back().pasted_text);
        // Dictations are joined as they come, with no space added between them, so the entry
        // holds exactly the pasted texts one after the other.
        pasted += *rows.back().pasted_text;
        EXPECT_TRUE(test::eventually([&] { return window_->text_now() == pasted; }, 60s))
            << window_->text_now() << "\nexpected: " << pasted;
    }
}

TEST_F(SwayBinding, EachHoldOfTheReadmesBindingPutsOneSentenceIntoTheEntry) {
    ASSERT_NO_FATAL_FAILURE(start());
    constexpr std::size_t kHolds = 5;
    std::string expected;
    for (std::size_t nth = 1; nth <= kHolds; ++nth) {
        SCOPED_TRACE(nth);
        ASSERT_NO_FATAL_FAILURE(hold(nth, speak_jfk));
        ASSERT_TRUE(app_->wait_for_output(
            "Saved transcription to history (id=" + std::to_string(nth) + ")", 120s))
            << app_->output();
        expected += std::string(expected.empty() ? "" : " ") + test::kJfkSentence;
    }
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), kHolds) << app_->output();
    for (const auto& row : rows)
        EXPECT_LE(cli::regression::word_error_rate(test::kJfkSentence, row.transcription_text),
                  0.05)
            << row.transcription_text;
    EXPECT_TRUE(app_->wait_for_output("Recording started in", 0ms, kHolds));
    EXPECT_FALSE(app_->wait_for_output("Recording started in", 0ms, kHolds + 1)) << app_->output();
    ASSERT_TRUE(window_->changed(60s)) << window_->output();
    const auto text = window_->close();
    ASSERT_TRUE(text) << window_->output();
    EXPECT_LE(cli::regression::word_error_rate(expected, *text), 0.05) << *text;
}

// sway left to repeat the press starts the program again and again while the keys are down; a
// repeat that reaches the running program after the release's stop starts nothing.
class SwayBindingRepeated : public SwayBinding {
protected:
    std::vector<std::string> bindings() const override { return repeating(readme_sway_bindings()); }
};

TEST_F(SwayBindingRepeated, AHoldGivesOneDictationAndLeavesTheProgramIdle) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::set<pid_t> repeats;
    ASSERT_NO_FATAL_FAILURE(hold(1, [&] {
        const std::jthread voice([] { (void)test::play_go_forward(); });
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < until) {
            repeats.merge(launches_of("--start-transcription"));
            std::this_thread::sleep_for(10ms);
        }
    }));
    EXPECT_GE(repeats.size(), 2u) << "sway repeated the binding";
    // Each repeat is a start of the sanitised program, about 0.6 s of a processor here: on two
    // cores loaded six times over, a sixth of a core each, a hundred of them take minutes, and
    // the recognition waits for the cores they hold.
    const auto drain_guard =
        test::kLogWait + static_cast<int>(repeats.size()) * std::chrono::seconds(2);
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", drain_guard))
        << app_->output();
    ASSERT_TRUE(
        test::eventually([] { return launches_of("--start-transcription").empty(); }, drain_guard))
        << "the repeats have reached the program: " << launches_of("--start-transcription").size()
        << " of " << repeats.size() << " still running";
    EXPECT_FALSE(app_->wait_for_output("Recording started in", 1s, 2)) << app_->output();
}

// The first dictation after a start on sway: the program started hidden to the tray as its login
// entry starts it, with a fresh home's settings and the built-in recogniser on Whisper Base, a
// focused entry of another program, and a second later the binding held while the person speaks
// from the press on. The whole sentence lands in the entry. (sway gives every new window the
// focus, so a start that shows the main window would take it.)
class FirstDictationAfterStart : public SwayBinding {
protected:
    FirstDictationAfterStart() { home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER"); }
};

TEST_F(FirstDictationAfterStart, OnSwayThroughItsBindingPutsTheWholeSentenceIntoTheEntry) {
    // As in the X11 cases: no start sound into the microphone, the paste left on the clipboard.
    test::write_settings_store(data_dir(), [](nlohmann::json& s) {
        s["audio_feedback"] = false;
        s["clipboard_handling"] = "copy_to_clipboard";
    });
    ASSERT_NO_FATAL_FAILURE(start_by_login_entry());
    // The hold comes once the program has set its shortcuts up, which a loaded machine does
    // later than a second after the start.
    ASSERT_TRUE(app_->wait_for_output("Shortcuts ready ", test::kLogWait)) << app_->output();
    auto& keyboard = sway_->keyboard();
    {
        // The person speaks as the keys go down.
        const std::jthread voice([] { speak_jfk(); });
        for (const input_synthesis::Key key :
             {input_synthesis::Key{NamedKey::Control}, input_synthesis::Key{kAlt},
              input_synthesis::Key{kSpace}}) {
            ASSERT_TRUE(keyboard.press(key));
            std::this_thread::sleep_for(70ms);  // the hand
        }
    }
    std::this_thread::sleep_for(300ms);  // the tail through the capture path
    ASSERT_TRUE(keyboard.release(kSpace));
    std::this_thread::sleep_for(120ms);  // the hand
    for (const input_synthesis::Key key :
         {input_synthesis::Key{kAlt}, input_synthesis::Key{NamedKey::Control}})
        ASSERT_TRUE(keyboard.release(key));
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app_->output();
    EXPECT_TRUE(window_->changed(30s)) << window_->output() << app_->output();
    const auto text = window_->close();
    window_.reset();
    ASSERT_TRUE(text) << app_->output();
    test::expect_the_first_dictations_words(*text, app_->output());
}

// sway gives every new window the focus: a start by the login entry, with a tray present and
// the settings' start_hidden off, shows none, and a hold a second later puts its sentence into
// the entry in front.
using LoginStart = SwayBinding;

TEST_F(LoginStart, TakesNoFocusOnSwayWithATray) {
    test::write_settings_store(data_dir(), [](nlohmann::json& s) {
        test::offline_dictation(s);
        s["clipboard_handling"] = "copy_to_clipboard";
    });
    ASSERT_NO_FATAL_FAILURE(start_by_login_entry());
    ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, test::kLogWait)) << app_->output();
    ASSERT_NO_FATAL_FAILURE(hold(1, [] {
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
    }));
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app_->output();
    EXPECT_TRUE(window_->changed(30s)) << window_->output() << app_->output();
    EXPECT_EQ(sway_->focused_app_id(), "Gtk_entry_window");
    EXPECT_EQ(std::exchange(window_, nullptr)->close(), test::kGoForwardText) << app_->output();
}

// A new user on sway: the onboarding's first-dictation step shows the compositor's binding, the
// README's lines, in place of keys the program cannot listen for, and a dictation held through
// that binding finishes it.
class SwayOnboarding : public SwayBinding {
protected:
    void TearDown() override {
        browser_.reset();
        if (bridged_) {
            const auto ended = bridged_->quit();
            EXPECT_EQ(ended, 0) << bridged_->output()
                                << (ended ? "" : test::thread_stacks(bridged_->pid()));
        }
        SwayBinding::TearDown();
    }

    bool recording_started(std::size_t nth, std::chrono::milliseconds limit) const override {
        return bridged_->printed("Recording started in", limit, nth);
    }
    std::string program_output() const override { return bridged_->output(); }
    pid_t program_pid() const override { return bridged_->pid(); }

    std::unique_ptr<test::TestBridgeApp> bridged_;
    std::unique_ptr<test::WebDriverSession> browser_;
};

std::string step_shown(const std::string& heading) {
    return "document.querySelector('.onboarding-heading')?.textContent === " +
           nlohmann::json(heading).dump();
}

TEST_F(SwayOnboarding, TheFirstDictationStepGivesTheBindingAndAHoldThroughItFinishesIt) {
    if (test::run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0)
        GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
    ASSERT_FALSE(fs::exists(data_dir())) << "the home is fresh";
    bridged_ = std::make_unique<test::TestBridgeApp>(
        WIM_DAX_BINARY, home_, home_.root() / "bridge.json", test::TestBridgeApp::Desktop::Current);
    ASSERT_TRUE(bridged_->ready()) << bridged_->output();
    auto view = test::open_main_view(*bridged_, home_.root() / "profile-main");
    ASSERT_TRUE(view) << view.error();
    browser_ = std::move(*view);
    test::WebDriverSession& page = *browser_;

    test::wait_for(page, "document.body.innerText.includes('Local by default')", 30000);
    ASSERT_NO_FATAL_FAILURE(test::click_button(page, "Get started"));
    test::wait_for(page, test::button_ready("Continue"), 10000);
    ASSERT_NO_FATAL_FAILURE(test::click_button(page, "Continue"));
    test::wait_for(page, step_shown("Pick your speech model"), 10000);
    test::wait_for(page, test::button_ready("Use this model"), 10000);
    ASSERT_NO_FATAL_FAILURE(test::click_button(page, "Use this model"));
    test::wait_for(page, step_shown("Polish your words on this computer"), 10000);
    test::wait_for(page, test::button_ready("Skip for now"), 10000);
    ASSERT_NO_FATAL_FAILURE(test::click_button(page, "Skip for now"));
    test::wait_for(page, step_shown("Dictation modes for your apps"), 10000);
    test::wait_for(page, "!document.body.innerText.includes('Scanning installed apps...')", 20000);
    ASSERT_NO_FATAL_FAILURE(test::click_button(page, "Skip for now"));

    test::wait_for(page, step_shown("Try your first dictation"), 10000);
    test::wait_for(page, "document.querySelector('[data-testid=desktop-binding-advice] code')",
                   10000);
    const auto advice = page.run(
        "return document.querySelector('[data-testid=desktop-binding-advice] code').textContent;");
    ASSERT_TRUE(advice && advice->is_string());
    std::string readme;
    for (const auto& line : readme_sway_bindings())
        readme += (readme.empty() ? "" : "\n") + line;
    EXPECT_EQ(advice->get<std::string>(), readme) << "the step gives the README's binding";
    EXPECT_FALSE(page.run("return document.querySelector('[data-testid=shortcut-transcribe]') "
                          "!== null;")
                     .value_or(true))
        << "no keys the program cannot listen for";
    (void)page.save_screenshot("sway-onboarding-first-dictation.png");

    home_.set_env("GDK_BACKEND", "x11");
    window_ = std::make_unique<test::GtkEntryWindow>();
    ASSERT_TRUE(window_->ready()) << window_->output();
    ASSERT_TRUE(sway_->wait_for_focus("Gtk_entry_window", 10s)) << sway_->focused_app_id();
    ASSERT_NO_FATAL_FAILURE(hold(1, [] { (void)test::play_go_forward(); }));
    ASSERT_TRUE(bridged_->printed("Saved transcription to history (id=1)", 120s, 1))
        << bridged_->output();
    test::wait_for(page, test::button_ready("Finish setup"), 20000);
    ASSERT_TRUE(window_->changed(60s)) << window_->output();
    const auto typed = window_->close();
    ASSERT_TRUE(typed) << window_->output();
    EXPECT_EQ(typed->rfind("go forward", 0), 0u) << *typed;
    ASSERT_NO_FATAL_FAILURE(test::click_button(page, "Finish setup"));
    EXPECT_EQ(test::stored_setting(data_dir(), "/onboarding_completed", true), true);
    // Home takes over with the dictation just made; a section that fails logs why.
    EXPECT_EQ(test::home_failure(page, 60000), "") << bridged_->output();
}

}  // namespace
}  // namespace wim_dax
