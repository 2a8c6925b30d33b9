// Global shortcuts of the running program on a desktop of the test's own: a private X server
// with openbox, a session bus, a PulseAudio daemon whose microphone hears what plays into its
// sink, and a focused GTK entry. XTest presses the bindings while a recorded voice plays, and
// the words must land in the entry and in the history.
#include <cctype>
#include <csignal>
#include <optional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "dictation_desktop.h"
#include "dictation_fixture.h"
#include "main_window_bridge.h"
#include "platform/keyboard/key_input.h"
#include "settings/app_settings.h"
#include "settings/settings_writer.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"
#include "support/gtk_entry_window.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "support/x11_keycodes.h"
#include "support/x11_session.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace keys = test::keycodes;

// The entry reads the pasted selection from the app after the key stroke.
constexpr auto kEntryReadsThePaste = 500ms;
constexpr std::string_view kShortcutsReady = "Shortcuts initialized successfully";
constexpr std::string_view kRecordingStarted = "Recording started in";
// What the fake model makes of a transcript: a capital and a full stop, small enough an edit for
// the drift guard.
std::string refined(std::string transcript) {
    if (!transcript.empty())
        transcript[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(transcript[0])));
    return transcript + ".";
}

// Answers a chat request with the refined transcript of its user message.
test::ScriptedResponse refine_chat(const test::ReceivedRequest& request) {
    constexpr std::string_view kMarker = "\n\nTranscript:\n";
    const std::string user =
        nlohmann::json::parse(request.body).at("messages").back().at("content");
    const auto at = user.find(kMarker);
    const std::string transcript =
        at == std::string::npos ? user : user.substr(at + kMarker.size());
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", refined(transcript)}}}}}}}
                        .dump()};
}

std::size_t occurrences(const std::string& output, std::string_view text) {
    std::size_t n = 0;
    for (auto at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++n;
    return n;
}

struct Chord {
    std::vector<unsigned> keys;
};

// The order in which the keys of a three-key chord, pressed first to last, are let go.
struct ReleaseOrder {
    const char* name;
    std::vector<std::size_t> positions;
};
const ReleaseOrder kReleaseOrders[] = {
    {"main key first", {2, 1, 0}},
    {"modifiers first", {0, 1, 2}},
    {"mixed", {1, 2, 0}},
};
const Chord kTranscribe{{keys::kCtrlLeft, keys::kAltLeft, keys::kSpace}};  // ctrl+alt+space
const Chord kPostProcess{
    {keys::kCtrlLeft, keys::kAltLeft, keys::kShiftLeft, keys::kSpace}};  // ctrl+alt+shift+space

class ShortcutDesktop : public test::DictationDesktopTest {
protected:
    // The program refining through `chat`, a chat service on 127.0.0.1.
    void start_refining(test::FakeHttpServer& chat) {
        settings::AppSettings refining = settings::default_settings();
        refining.post_process_enabled = true;
        refining.post_process_cleanup_level = settings::PostProcessCleanupLevel::Medium;
        refining.post_process_providers = {
            {.id = "custom", .label = "Custom service", .base_url = chat.base_url() + "/v1"}};
        refining.post_process_provider_id = "custom";
        refining.post_process_models = {{"custom", "llama3.2"}};
        refining.post_process_prompts = {{.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
        refining.post_process_selected_prompt_id = "p";
        const auto fields = settings::settings_to_json_value(refining).value();
        start_app([&](nlohmann::json& s) {
            for (const char* key :
                 {"post_process_enabled", "post_process_providers", "post_process_provider_id",
                  "post_process_models", "post_process_prompts", "post_process_selected_prompt_id"})
                s[key] = fields[key];
            // The screen holds only the test window; its text would join the refinement prompt.
            s["screen_context_enabled"] = false;
        });
    }

    // One dictation of the long reading through the refinement binding, refined by `chat`; the
    // history's one row in `stored`.
    void dictate_refined(test::FakeHttpServer& chat, std::vector<test::HistoryRow>& stored) {
        ASSERT_NO_FATAL_FAILURE(start_refining(chat));
        press(kPostProcess);
        speak(test::play_long_reading);
        release(kPostProcess);
        expect_saved(1);
        EXPECT_EQ(chat.requests("POST", "/v1/chat/completions").size(), 1u) << app_->output();
        stored = rows();
        ASSERT_EQ(stored.size(), 1u);
        ASSERT_GT(stored[0].transcription_text.size(), 40u) << "the reading was heard";
    }

    void SetUp() override {
        DictationDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto client = test::XClient::open();
        ASSERT_TRUE(client) << client.error();
        keyboard_ = std::move(*client);
    }

    void TearDown() override {
        // The entry runs under a session bus of its own, which would outlive a killed parent.
        if (window_)
            (void)window_->close();
        keyboard_.reset();
        DictationDesktopTest::TearDown();
    }

    // Starts the app hidden (the entry keeps the focus) with pocketsphinx and `change`, and
    // waits until its shortcuts are registered; then opens the focused entry.
    void start_app(const std::function<void(nlohmann::json&)>& change = {}) {
        launch_app(change);
        ASSERT_TRUE(app_->wait_for_output(kShortcutsReady, 30s)) << app_->output();
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
        open_entry();
    }

    // A focused entry, unless one is open.
    void open_entry() {
        if (window_)
            return;
        window_ = std::make_unique<test::GtkEntryWindow>();
        ASSERT_TRUE(window_->ready()) << window_->output();
    }

    void press(const Chord& chord) {
        for (unsigned key : chord.keys)
            keyboard_->press(key);
    }
    // Main key first: the reverse of the presses, for a chord of any length.
    void release(const Chord& chord) {
        for (auto key = chord.keys.rbegin(); key != chord.keys.rend(); ++key)
            keyboard_->release(*key);
    }
    void release(const Chord& chord, const ReleaseOrder& order) {
        for (const std::size_t at : order.positions)
            keyboard_->release(chord.keys.at(at));
    }
    void tap(const Chord& chord) {
        press(chord);
        release(chord);
    }

    // Plays a voice once the recording has begun, with the tail through the capture path.
    // `recording` counts the recordings of the run, this one included.
    void speak(test::ProcessResult (*play)() = test::play_go_forward, std::size_t recording = 1) {
        ASSERT_TRUE(app_->wait_for_output(kRecordingStarted, 10s, recording)) << app_->output();
        const auto played = play();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(300ms);
    }

    void expect_saved(std::size_t id) {
        ASSERT_TRUE(app_->wait_for_output(
            "Saved transcription to history (id=" + std::to_string(id) + ")", 30s))
            << app_->output();
        std::this_thread::sleep_for(kEntryReadsThePaste);
    }

    // A second launch hands itself to the running app, which shows its main window.
    void show_again(unsigned long main_window) {
        test::BackgroundProcess launch({WIM_DAX_BINARY});
        EXPECT_EQ(launch.wait(test::kQuitWait), 0) << launch.output();
        ASSERT_TRUE(test::eventually([&] { return keyboard_->viewable(main_window); }, 10s))
            << app_->output();
    }

    std::vector<test::HistoryRow> rows() const {
        return test::history_rows(data_dir() / "history.db");
    }

    std::unique_ptr<test::XClient> keyboard_;
    std::unique_ptr<test::GtkEntryWindow> window_;
};

class BothBackEnds : public ShortcutDesktop, public testing::WithParamInterface<std::string> {};

// Whichever key of the held chord is let go first ends the dictation, and the others' later
// releases start nothing.
TEST_P(BothBackEnds, HoldingTheTranscribeBindingDictatesIntoTheFocusedWindow) {
    start_app([](nlohmann::json& s) { s["keyboard_implementation"] = GetParam(); });
    std::size_t id = 0;
    for (const ReleaseOrder& order : kReleaseOrders) {
        SCOPED_TRACE(order.name);
        ASSERT_NO_FATAL_FAILURE(open_entry());
        press(kTranscribe);
        speak(test::play_go_forward, id + 1);
        release(kTranscribe, order);
        expect_saved(++id);
        keyboard_->press(keys::kEscape);
        keyboard_->release(keys::kEscape);
        EXPECT_TRUE(window_->saw_key("Escape", 3s))
            << "the cancel key was let go with the recording";
        EXPECT_EQ(std::exchange(window_, nullptr)->close(), test::kGoForwardText);
    }
    const auto stored = rows();
    ASSERT_EQ(stored.size(), std::size(kReleaseOrders)) << app_->output();
    for (const auto& row : stored) {
        EXPECT_EQ(row.transcription_text, test::kGoForwardText);
        EXPECT_EQ(row.pasted_text, test::kGoForwardText);
    }
}

// A tap starts or stops once however its keys are let go: one dictation for two taps.
TEST_P(BothBackEnds, InToggleModeATapCountsOnceInEveryReleaseOrder) {
    home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    start_app([](nlohmann::json& s) {
        s["keyboard_implementation"] = GetParam();
        s["push_to_talk"] = false;
    });
    std::size_t id = 0;
    for (const ReleaseOrder& order : kReleaseOrders) {
        SCOPED_TRACE(order.name);
        ASSERT_NO_FATAL_FAILURE(open_entry());
        press(kTranscribe);
        release(kTranscribe, order);
        speak(test::play_go_forward, id + 1);
        press(kTranscribe);
        release(kTranscribe, order);
        expect_saved(++id);
        EXPECT_EQ(std::exchange(window_, nullptr)->close(), test::kGoForwardText);
    }
    const std::string output = app_->output();
    const auto count = [&](std::string_view text) { return occurrences(output, text); };
    EXPECT_EQ(count("TranscribeAction::start completed"), std::size(kReleaseOrders)) << output;
    EXPECT_EQ(count("TranscribeAction::stop completed"), std::size(kReleaseOrders)) << output;
    EXPECT_EQ(rows().size(), std::size(kReleaseOrders));
}

// A combination held by another X client: the desktop's service refuses it with the server's
// reason; the in-app back end still hears it but cannot hold it back. Either way the app runs,
// and a window learns which binding is taken, from the status and from each change.
TEST_P(BothBackEnds, ABindingAnotherClientGrabsIsReportedAndTheAppKeepsRunning) {
    keyboard_->grab_key(keys::kSpace,
                        platform::keyboard::kControlMask | platform::keyboard::kMod1Mask);
    home_.set_env("WIM_DAX_TEST_BRIDGE", (home_.root() / "bridge.json").string());
    start_app([](nlohmann::json& s) {
        s["keyboard_implementation"] = GetParam();
        s["post_process_enabled"] = true;  // the refinement binding is held only then
    });

    const std::string output = app_->output();
    if (GetParam() == "shell") {
        EXPECT_NE(output.find("Couldn't register shortcut 'ctrl+alt+space': "), std::string::npos)
            << output;
    } else {
        EXPECT_NE(output.find("cannot be held back"), std::string::npos) << output;
    }
    auto window = test::MainWindowBridge::connect(*app_, home_.root() / "bridge.json");
    ASSERT_TRUE(window) << window.error();
    const nlohmann::json taken = {
        {{"id", "transcribe"},
         {"binding", "ctrl+alt+space"},
         {"reason", "the key combination is already taken by another X client"}}};
    EXPECT_EQ(window->call("get_binding_clashes"), taken);
    // A reset registers the binding afresh: the clash ends with the removal and comes back.
    (void)window->call("reset_binding", {{"id", "transcribe"}});
    EXPECT_EQ(window->next_event("binding-clashes-changed"), nlohmann::json::array());
    EXPECT_EQ(window->next_event("binding-clashes-changed"), taken);

    tap(kPostProcess);  // another binding still works
    EXPECT_TRUE(app_->wait_for_output(kRecordingStarted, 10s)) << app_->output();
    EXPECT_FALSE(app_->wait(0ms).has_value()) << app_->output();
}

INSTANTIATE_TEST_SUITE_P(KeyboardBackEnd, BothBackEnds, testing::Values("tolva_keys", "shell"));

// Openbox as it comes, whose own bindings hold Alt+Space (its window menu), Alt+Tab and more.
class StockOpenbox : public BothBackEnds {
protected:
    void SetUp() override {
        openbox_keys_ = test::OpenboxKeys::Default;
        BothBackEnds::SetUp();
    }
};

TEST_P(StockOpenbox, TheDefaultBindingsAreFreeAndHoldingTranscribeRecords) {
    start_app([](nlohmann::json& s) { s["keyboard_implementation"] = GetParam(); });
    const std::string output = app_->output();
    EXPECT_EQ(output.find("cannot be held back"), std::string::npos) << output;
    EXPECT_EQ(output.find("Couldn't register shortcut"), std::string::npos) << output;
    EXPECT_EQ(output.find("is taken by another program"), std::string::npos) << output;

    press(kTranscribe);
    speak();
    release(kTranscribe);
    expect_saved(1);
    EXPECT_EQ(window_->close(), test::kGoForwardText) << "no window menu took the paste";
}

INSTANTIATE_TEST_SUITE_P(KeyboardBackEnd, StockOpenbox, testing::Values("tolva_keys", "shell"));

// Keeps every core busy while it lives, as a build beside the app would.
class CpuLoad {
public:
    CpuLoad() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            spinners_.push_back(std::make_unique<test::BackgroundProcess>(
                std::vector<std::string>{"sh", "-c", "while :; do :; done"}));
        }
    }

private:
    std::vector<std::unique_ptr<test::BackgroundProcess>> spinners_;
};

// Four taps of 80 ms, 150 ms apart, in toggle mode: the first two start and stop one dictation,
// the last two the next one, and each press and release reached the app.
TEST_P(BothBackEnds, FastTapsInToggleModeEachStartOrStopOnce) {
    home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug,wim_dax::shortcut=debug");
    start_app([](nlohmann::json& s) {
        s["keyboard_implementation"] = GetParam();
        s["push_to_talk"] = false;
    });
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "under load" : "idle");
        std::optional<CpuLoad> load;
        if (loaded)
            load.emplace();
        const std::size_t round = loaded ? 2 : 1;
        for (int i = 0; i < 4; ++i) {
            press(kTranscribe);
            std::this_thread::sleep_for(80ms);
            release(kTranscribe);
            std::this_thread::sleep_for(150ms);
        }
        EXPECT_TRUE(app_->wait_for_output("TranscribeAction::stop completed", 30s, 2 * round))
            << app_->output();
        std::this_thread::sleep_for(1s);
        const std::string output = app_->output();
        const auto count = [&](std::string_view text) { return occurrences(output, text); };
        EXPECT_EQ(count("TranscribeAction::start completed"), 2 * round) << output;
        EXPECT_EQ(count("TranscribeAction::stop completed"), 2 * round) << output;
        EXPECT_EQ(count("state=Pressed"), 4 * round) << output;
        EXPECT_EQ(count("state=Released"), 4 * round) << output;
    }
}

TEST_F(ShortcutDesktop, InToggleModeTwoPressesDictate) {
    start_app([](nlohmann::json& s) { s["push_to_talk"] = false; });
    tap(kTranscribe);
    speak();
    tap(kTranscribe);
    expect_saved(1);
    EXPECT_EQ(window_->close(), test::kGoForwardText);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ShortcutDesktop, ThePostProcessBindingPastesTheRefinedText) {
    test::FakeHttpServer chat;
    chat.on("POST", "/v1/chat/completions", refine_chat);
    std::vector<test::HistoryRow> stored;
    ASSERT_NO_FATAL_FAILURE(dictate_refined(chat, stored));
    const std::string expected = refined(stored[0].transcription_text);
    EXPECT_EQ(stored[0].post_processed_text, expected);
    EXPECT_EQ(window_->close(), expected) << app_->output();
}

using RefinementSetAside = ShortcutDesktop;

// A model whose answer has nothing to do with what was said: the dictation is pasted as it was
// heard, and the history says that the refinement was set aside.
TEST_F(RefinementSetAside, IsNotedInTheHistory) {
    test::FakeHttpServer chat;
    chat.on("POST", "/v1/chat/completions", [](const test::ReceivedRequest&) {
        const std::string unrelated =
            "The harbour office opens at nine and closes early on public holidays.";
        return test::ScriptedResponse{
            .body = nlohmann::json{{"choices", {{{"message", {{"content", unrelated}}}}}}}.dump()};
    });
    std::vector<test::HistoryRow> stored;
    ASSERT_NO_FATAL_FAILURE(dictate_refined(chat, stored));
    EXPECT_EQ(stored[0].post_process_error,
              "The refinement was set aside: its answer strayed from what was said.")
        << app_->output();
    const std::string pasted = window_->close().value_or("");
    EXPECT_EQ(pasted.find("harbour"), std::string::npos) << pasted;
    EXPECT_NE(app_->output().find("The drift gate set the refinement aside"), std::string::npos)
        << app_->output();
}

TEST_F(ShortcutDesktop, EscapeCancelsTheRecordingAndIsReleasedAfterwards) {
    start_app([](nlohmann::json& s) { s["push_to_talk"] = false; });
    tap(kTranscribe);
    // The cancel binding is registered once the start is complete.
    ASSERT_TRUE(app_->wait_for_output("TranscribeAction::start completed", test::kLogWait))
        << app_->output();
    std::this_thread::sleep_for(300ms);
    keyboard_->press(keys::kEscape);
    keyboard_->release(keys::kEscape);
    ASSERT_TRUE(app_->wait_for_output("Operation cancellation completed", test::kLogWait))
        << app_->output();
    std::this_thread::sleep_for(1s);  // nothing may be transcribed, pasted or stored

    EXPECT_FALSE(window_->saw_key("Escape", 0ms)) << "the cancel key went to the app";
    keyboard_->press(keys::kEscape);
    keyboard_->release(keys::kEscape);
    EXPECT_TRUE(window_->saw_key("Escape", 3s)) << window_->output();
    EXPECT_EQ(window_->close(), "");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(app_->output().find("Saved transcription to history"), std::string::npos);
}

// The main window's page went through the bridge, so it came from the asset server.
constexpr std::string_view kPageAnswered =
    "Command get_app_settings from window 'main' answered ok (on command-bridge)";
constexpr std::string_view kMainWindowShown = "Showing main window";

// The main window on screen, its page loaded and the window shown after the load, so that it
// takes no focus from a window opened later.
void wait_for_main_window(const test::BackgroundProcess& app) {
    ASSERT_TRUE(app.wait_for_output("Window 'main' is on screen", test::kLogWait)) << app.output();
    ASSERT_TRUE(app.wait_for_output(kPageAnswered, 30s)) << app.output();
    ASSERT_TRUE(app.wait_for_output(kMainWindowShown, 30s)) << app.output();
}

// A corporate desktop's proxy variables naming a proxy that does not run, and no exception
// for this computer: the pages still come from the loopback asset server, and dictation works.
TEST_F(ShortcutDesktop, ADeadProxyInTheEnvironmentLeavesThePagesAndDictationWorking) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::free_loopback_ports(1)[0]);
    home_.set_env("http_proxy", dead);
    home_.set_env("https_proxy", dead);
    home_.unset_env("no_proxy");
    home_.unset_env("NO_PROXY");
    home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug,bridge=debug,shell=debug");
    launch_app([](nlohmann::json& s) { s["start_hidden"] = false; });
    ASSERT_NO_FATAL_FAILURE(wait_for_main_window(*app_));
    ASSERT_NO_FATAL_FAILURE(open_entry());

    press(kTranscribe);
    speak();
    release(kTranscribe);
    expect_saved(1);
    EXPECT_EQ(window_->close(), test::kGoForwardText);
}

// GNOME as it comes: no tray host on the session bus.
class ShortcutsWithoutTray : public ShortcutDesktop {
protected:
    void SetUp() override {
        with_tray_host_ = false;
        ShortcutDesktop::SetUp();
    }
};

// Closing the window leaves the app listening for its shortcut, says so once, and the next
// launch brings the window back; Ctrl+Q in it quits.
TEST_F(ShortcutsWithoutTray, ClosingTheMainWindowKeepsTheShortcutsAndALaunchShowsItAgain) {
    home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug,bridge=debug,shell=debug");
    launch_app({});
    ASSERT_TRUE(app_->wait_for_output(kShortcutsReady, 30s)) << app_->output();
    ASSERT_NO_FATAL_FAILURE(wait_for_main_window(*app_));
    const unsigned long main_window = keyboard_->find_client_window("Wim Dax");
    ASSERT_NE(main_window, 0u);
    ASSERT_TRUE(keyboard_->viewable(main_window));

    constexpr std::string_view kNotice = "Wim Dax is running in the background: ";
    for (int closes = 0; closes < 2; ++closes) {
        keyboard_->request_close(main_window);
        ASSERT_TRUE(app_->wait_for_output(kNotice, 10s)) << app_->output();
        ASSERT_TRUE(test::eventually([&] { return !keyboard_->viewable(main_window); }));
        if (closes == 0)
            ASSERT_NO_FATAL_FAILURE(show_again(main_window));
    }
    EXPECT_FALSE(app_->wait(0ms).has_value()) << app_->output();
    EXPECT_FALSE(app_->wait_for_output(kNotice, 0ms, 2)) << "said once";

    ASSERT_NO_FATAL_FAILURE(open_entry());
    press(kTranscribe);
    speak();
    release(kTranscribe);
    expect_saved(1);
    EXPECT_EQ(std::exchange(window_, nullptr)->close(), test::kGoForwardText);

    ASSERT_NO_FATAL_FAILURE(show_again(main_window));
    // The window is on screen before the window manager gives it the keyboard, which a loaded
    // machine does late: keys pressed before that reach no window, and a user presses again.
    std::optional<int> status;
    for (int presses = 0; presses < 6 && !status; ++presses) {
        keyboard_->press(keys::kCtrlLeft);
        keyboard_->press(keys::kQ);
        keyboard_->release(keys::kQ);
        keyboard_->release(keys::kCtrlLeft);
        status = app_->wait(10s);
    }
    EXPECT_EQ(status, 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
