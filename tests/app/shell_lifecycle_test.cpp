// The application's lifecycle around the shell: the asset server start, the close rule, the
// start-up tasks against fake servers on 127.0.0.1, cancellation, shutdown and the exit.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "actions/dictation/dictation_state.h"
#include "app/asset_server_start.h"
#include "app/cancellation.h"
#include "app/core_managers.h"
#include "app/generated_context.h"
#include "app/loopback_capability.h"
#include "app/main_window.h"
#include "app/setup.h"
#include "app/startup_tasks.h"
#include "app/tray.h"
#include "app/window_events.h"
#include "cli/cli_args/cli_args.h"
#include "core/utils/asset_server_url.h"
#include "http_api/http_api_server.h"
#include "manifest/app_manifest.h"
#include "meeting_capture/meeting_manager.h"
#include "models/external_storage_refresh.h"
#include "platform/shell/headless_event_loop.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "settings_store_file.h"
#include "stt/transcription_manager.h"
#include "support/eventually.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"
#include "support/log_capture.h"
#include "support/recording_windows.h"
#include "support/temp_home.h"
#include "tts/speech/tts_manager.h"
#include "ui/asset_server.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using test::eventually;

// Whether the records hold the texts in this order (each as part of a message).
bool in_order(const test::LogCapture& logs, const std::vector<std::string>& texts) {
    // One pass with a cursor: a record can advance it by one text at most, so a text listed twice
    // needs two separate records. Records that match nothing are passed over, and an empty list is
    // in order at once.
    std::size_t next = 0;
    for (const auto& record : logs.records()) {
        if (next < texts.size() && record.message.find(texts[next]) != std::string::npos) {
            ++next;
        }
    }
    return next == texts.size();
}

// An event loop that counts the exits asked of it and, as the desktop's main loop does, runs
// posted tasks one after another on a thread of its own, never inside post().
class CountingLoop final : public shell::EventLoop {
public:
    // The thread holds its own copy of the shared state, not a pointer to the loop, so it can
    // finish its work after a detach has let the loop go.
    CountingLoop() : main_([state = state_] { run_tasks(*state); }) {}
    ~CountingLoop() override {
        {
            std::lock_guard lock(state_->mutex);
            // The flag turns new posts away, but run_tasks() still works through the tasks already
            // queued before it returns.
            state_->ended = true;
        }
        state_->changed.notify_all();
        // A task may hold the last reference to the application, and so to this loop.
        if (main_.get_id() == std::this_thread::get_id()) {
            // Joining from the loop's own thread would be a deadlock, which std::thread reports by
            // throwing, and a throw from a destructor ends the process. Detached, the thread
            // returns to run_tasks() and uses only the state it holds.
            main_.detach();
        } else {
            main_.join();
        }
    }

    // Neither the hook nor the handler is called. The tests run setup_app() and the event handlers
    // themselves, and the posted tasks have their own thread.
    std::expected<int, std::string> run(shell::StartHook, shell::RunEventHandler) override {
        return 0;
    }
    std::expected<void, std::string> post(std::function<void()> task) override {
        {
            std::lock_guard lock(state_->mutex);
            // Tested under the same lock that sets the flag: a task is either queued in time for
            // the thread to run it or refused here, and none is accepted and then lost.
            if (state_->ended) {
                return std::unexpected(std::string("The event loop has ended."));
            }
            state_->tasks.push_back(std::move(task));
        }
        state_->changed.notify_all();
        return {};
    }
    void request_exit(int code) override {
        // The request is recorded and nothing stops, so a test can count repeated exits and read
        // their codes.
        std::lock_guard lock(state_->mutex);
        state_->exits.push_back(code);
    }
    std::vector<int> exits() const {
        std::lock_guard lock(state_->mutex);
        return state_->exits;
    }
    // Waits until every task posted so far has run.
    void drain() {
        std::unique_lock lock(state_->mutex);
        // An empty queue is not enough, because run_tasks() takes a task out before it runs it;
        // busy covers that gap. A task must not call this itself: busy stays true until it
        // returns.
        state_->changed.wait(lock, [this] { return state_->tasks.empty() && !state_->busy; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> tasks;
        std::vector<int> exits;
        bool busy = false;
        bool ended = false;
    };

    static void run_tasks(State& state) {
        std::unique_lock lock(state.mutex);
        while (true) {
            state.changed.wait(lock, [&] { return state.ended || !state.tasks.empty(); });
            if (state.tasks.empty()) {
                return;
            }
            auto task = std::move(state.tasks.front());
            state.tasks.pop_front();
            state.busy = true;
            // The task runs without the lock, so that it may call post(), request_exit() or
            // exits(), which take the same mutex.
            lock.unlock();
            task();
            // What the task captured is released here, still without the lock and before busy
            // falls. It may be the last reference to the loop, whose destructor locks this mutex,
            // and a drain() that returns can count on the captures being gone.
            task = nullptr;
            lock.lock();
            state.busy = false;
            state.changed.notify_all();
        }
    }

    // Declared before main_, because members are initialised in this order and the thread's start
    // reads state_.
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread main_;
};

// A set-up application in a temporary home with recorded windows.
class Lifecycle : public testing::Test {
protected:
    ~Lifecycle() override {
        // This body runs before the members are destroyed, so the watcher stops and the managed
        // state is cleared while the home, the log capture and the windows still exist. app_ is
        // null where start() was not reached.
        models::stop_external_model_storage_watcher();
        if (app_) {
            app_->state().clear();
        }
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    void start(SetupFlags flags = {}, std::function<void(nlohmann::json&)> settings = {}) {
        // The settings file has to be in place before setup_app() runs, and so do the command line
        // arguments. The loop and the windows are those the fixture holds at this moment: a test
        // that wants new ones replaces them before the call.
        test::write_settings_store(
            data_dir(), settings ? settings : [](nlohmann::json&) {});
        app_ = shell::App::create(
            {.context = *generated_context(), .loop = loop_, .windows = windows_});
        app_->manage(std::make_shared<cli::CliArgs>(
            cli::CliArgs{.start_hidden = flags.start_hidden, .no_tray = flags.no_tray}));
        const auto done = setup_app(app_, flags);
        // A failed assertion leaves only this function; the test that called start() goes on after
        // it.
        ASSERT_TRUE(done) << done.error();
    }

    settings::SettingsService& settings() { return *app_->try_state<settings::SettingsService>(); }

    test::TempHome home_;
    test::LogCapture logs_;
    std::shared_ptr<CountingLoop> loop_ = std::make_shared<CountingLoop>();
    std::shared_ptr<test::RecordingWindows> windows_ = std::make_shared<test::RecordingWindows>();
    shell::AppHandle app_;
};

TEST_F(Lifecycle, TheMainWindowOpensOnTheAssetServerThatServesItsPage) {
    start();
    const auto created = windows_->created();
    ASSERT_EQ(created.size(), 1u);
    const auto& main = created.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.title, "Wim Dax");
    EXPECT_EQ(std::tie(main.width, main.height, main.min_width, main.min_height),
              std::tuple(1200, 1020, 640, 760));
    EXPECT_TRUE(main.visible);
    ASSERT_EQ(main.start_scripts.size(), 2u) << "the start object, then the fetch shim";
    EXPECT_NE(main.start_scripts[0].find(R"("label":"main","platform":"linux","version":")" +
                                         app_->context().config.version + "\""),
              std::string::npos)
        << main.start_scripts[0];
    EXPECT_NE(main.start_scripts[1].find("__wimDaxPostMessageIpcOnly"), std::string::npos);

    const auto origin = app_->try_state<AssetServerOrigin>()->value;
    EXPECT_EQ(main.url, origin);
    EXPECT_EQ(origin, "http://127.0.0.1:" + std::to_string(asset_server_ports().front()));
    EXPECT_EQ(logs_.count(log::Level::Info, "Asset server listening on 127.0.0.1:"), 1u);
    EXPECT_TRUE(logs_.contains("Granted loopback IPC capabilities for " + origin));

    httplib::Client client(origin);
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value(std::string(ui::kPageTokenHeader)),
              app_->try_state<AssetPageToken>()->value);
    // Permission depends on command, window label and origin together: the overlay may cancel but
    // not read the history, and the main window loses its right when the origin has another port.
    EXPECT_TRUE(app_->authority().allows("get_app_settings", "main", origin));
    EXPECT_TRUE(app_->authority().allows("cancel_operation", "recording_overlay", origin));
    EXPECT_FALSE(app_->authority().allows("get_history_entries", "recording_overlay", origin));
    EXPECT_FALSE(app_->authority().allows("get_app_settings", "main", "http://127.0.0.1:1"));
}

TEST_F(Lifecycle, ABusyFirstPortMovesTheServerToTheNextWithOneWarning) {
    const auto ports = asset_server_ports();
    auto taken = ui::bind_loopback_listener(ports[0]);
    ASSERT_TRUE(taken) << taken.error();
    start();
    EXPECT_EQ(logs_.count(log::Level::Warn, "Asset server could not bind 127.0.0.1:"), 1u);
    EXPECT_TRUE(
        logs_.contains("Asset server could not bind 127.0.0.1:" + std::to_string(ports[0])));
    EXPECT_EQ(windows_->created().at(0).url, "http://127.0.0.1:" + std::to_string(ports[1]));
}

TEST_F(Lifecycle, AllPortsBusyTakeAFreePortFromTheSystem) {
    std::vector<ui::BoundListener> taken;
    const auto ports = asset_server_ports();
    for (const auto port : ports) {
        taken.push_back(*ui::bind_loopback_listener(port));
    }
    start();
    EXPECT_EQ(logs_.count(log::Level::Warn, "Asset server could not bind"), 4u);
    EXPECT_EQ(logs_.count(log::Level::Warn, "all candidate asset server ports are in use: ["), 1u);
    ASSERT_FALSE(windows_->created().empty());
    const std::string url = windows_->created().at(0).url;
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
    // The port is read back from the window's address, as the system's choice cannot be known
    // beforehand. It must lie outside the candidates and agree with the recorded port.
    const auto port = std::stoi(url.substr(std::string("http://127.0.0.1:").size()));
    EXPECT_EQ(std::ranges::count(ports, port), 0) << url;
    EXPECT_EQ(core::recorded_asset_server_port(), port);
}

TEST(LoopbackCapability, CopiesNameTheirDocumentAndOnlyTheServersOrigin) {
    // Index 1 has to be the overlay's document: the identifier and the window name expected below
    // belong to it.
    const auto text =
        loopback_capability_text(manifest::capability_documents()[1], "http://127.0.0.1:47641");
    ASSERT_TRUE(text);
    const auto value = nlohmann::ordered_json::parse(*text);
    EXPECT_EQ(value["identifier"], "recording-overlay-loopback");
    EXPECT_EQ(value["local"], false);
    EXPECT_EQ(value["remote"], (nlohmann::ordered_json{{"urls", {"http://127.0.0.1:47641"}}}));
    EXPECT_FALSE(value.contains("$schema"));
    // Braces around one string give a JSON array of one element here, so this compares with
    // ["recording_overlay"], not with the bare string.
    EXPECT_EQ(value["windows"], (nlohmann::ordered_json{"recording_overlay"}));

    const struct {
        const char* document;
        const char* error;
    } broken[] = {
        {"[1, 2]", "static capability file is not a JSON object"},
        {R"({"identifier": 7})", "static capability file has no string identifier"},
        {"{", "static capability file is not valid JSON: "},
    };
    for (const auto& c : broken) {
        const auto refused = loopback_capability_text(c.document, "http://127.0.0.1:1");
        ASSERT_FALSE(refused) << c.document;
        EXPECT_TRUE(refused.error().starts_with(c.error)) << refused.error();
    }
}

TEST_F(Lifecycle, ClosingTheMainWindowHidesItToTheTrayOrQuits) {
    // The app quits when no tray is wanted, by the settings or by --no-tray. A tray that was
    // wanted and failed is the exception: the window hides as it would with a tray, and the notice
    // tells the user how to get it back.
    const struct {
        const char* name;
        bool show_tray_icon;
        bool no_tray;
        bool tray_fails;
        bool quits;
    } cases[] = {
        {"tray on", true, false, false, false},
        {"tray off in the settings", false, false, false, true},
        {"--no-tray", true, true, false, true},
        {"no tray host: the app goes on for its shortcuts", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh loop and windows make exits and steps start at zero in every case; logs_ runs
        // through all four, which is why notices are counted as a difference from the value before
        // the closes.
        loop_ = std::make_shared<CountingLoop>();
        windows_ = std::make_shared<test::RecordingWindows>();
        if (c.tray_fails) {
            windows_->tray_error = "no tray host is running on the session bus";
        }
        start({.no_tray = c.no_tray},
              [&](nlohmann::json& s) { s["show_tray_icon"] = c.show_tray_icon; });
        ASSERT_TRUE(windows_->handler);
        constexpr std::string_view kNotice =
            "Wim Dax is running in the background: Its shortcuts keep working. Start Wim Dax "
            "again to open its window, and press Ctrl+Q in the window to quit.";
        const std::size_t notices = logs_.count(log::Level::Info, kNotice);
        // Two closes tell a once-only notice from one said each time: with the failed tray the
        // window is hidden twice, yet the count rises by 1.
        for (int closes = 0; closes < 2; ++closes) {
            shell::WindowEvent close{shell::WindowEventKind::CloseRequested, "main"};
            windows_->handler(close);
            // The close is held back even where the app quits: quitting goes through
            // request_exit(0), which shows as {0, 0} after two closes.
            EXPECT_TRUE(close.close_prevented);
        }
        EXPECT_EQ(loop_->exits(), c.quits ? (std::vector<int>{0, 0}) : std::vector<int>{});
        const bool hidden = std::ranges::count(windows_->steps(), std::string("hide main")) == 2;
        EXPECT_EQ(hidden, !c.quits);
        EXPECT_EQ(logs_.count(log::Level::Info, kNotice) - notices, c.tray_fails ? 1u : 0u)
            << "said once, and only where no tray brings the window back";
        // Quitting does not hide the window, so the flag stays true in those cases and falls only
        // with a hide.
        EXPECT_EQ(app_->try_state<MainWindowVisibleFlag>()->visible.load(), c.quits);
        if (windows_->tray) {
            EXPECT_EQ(windows_->tray->visible, c.show_tray_icon && !c.no_tray);
        }
        // The next start() creates another application, so this one is wound up first, in the same
        // order as in the fixture's destructor.
        models::stop_external_model_storage_watcher();
        app_->state().clear();
    }
    EXPECT_EQ(logs_.count(log::Level::Warn,
                          "Failed to create tray icon; continuing without tray: no tray host"),
              1u);
}

// Hidden by the settings, the window comes up where no tray can bring it back; hidden by the
// command line (the login entry's start), it stays hidden, and the notice says how to open it.
TEST_F(Lifecycle, AHiddenStartShowsTheMainWindowWithoutATrayOnlyWhenTheSettingsHidIt) {
    constexpr std::string_view kNotice =
        "Wim Dax is running in the background: Its shortcuts keep working. Start Wim Dax again to "
        "open its window, and press Ctrl+Q in the window to quit.";
    const struct {
        const char* name;
        bool cli_hidden;
        const char* tray_error;  // none: the tray icon is made
        bool created_visible, shown;
    } cases[] = {
        {"--start-hidden, a tray", true, nullptr, false, false},
        {"--start-hidden, no tray host", true, "no tray host is running on the session bus", false,
         false},
        {"start_hidden set, a tray", false, nullptr, false, false},
        {"start_hidden set, no tray host", false, "no tray host is running on the session bus",
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case, so the counts below are absolute and need no earlier value
        // subtracted.
        test::LogCapture logs;
        loop_ = std::make_shared<CountingLoop>();
        windows_ = std::make_shared<test::RecordingWindows>();
        if (c.tray_error) {
            windows_->tray_error = c.tray_error;
        }
        // The setting is the opposite of the flag, so each case has exactly one reason to hide,
        // and the result can be put down to it.
        start({.start_hidden = c.cli_hidden},
              [&](nlohmann::json& s) { s["start_hidden"] = !c.cli_hidden; });
        // The window is created hidden in all four cases. Where it does appear, that is a later
        // "show main" step, and the flag is true by then.
        EXPECT_EQ(windows_->created().at(0).visible, c.created_visible);
        EXPECT_EQ(app_->try_state<MainWindowVisibleFlag>()->visible.load(), c.shown);
        EXPECT_EQ(std::ranges::count(windows_->steps(), std::string("show main")), c.shown ? 1 : 0);
        EXPECT_EQ(logs.count(log::Level::Info,
                             std::string("Startup main window decision: should_hide=true, "
                                         "should_force_show=false, tray_available=") +
                                 (c.tray_error ? "false" : "true")),
                  1u);
        EXPECT_EQ(logs.count(log::Level::Warn, "Failed to create tray icon"),
                  c.tray_error ? 1u : 0u);
        // Traced: --start-hidden without a tray host gives true, so the notice is due; with the
        // setting instead, the window was shown, which gives false.
        const bool unreachable = c.tray_error && !c.shown;
        EXPECT_EQ(logs.count(log::Level::Info, kNotice), unreachable ? 1u : 0u);
        models::stop_external_model_storage_watcher();
        app_->state().clear();
    }
}

TEST_F(Lifecycle, AHiddenMainWindowIsNotShownAgainByItsPageLoads) {
    start();
    auto flag = app_->try_state<MainWindowVisibleFlag>();
    shell::WindowEvent close{shell::WindowEventKind::CloseRequested, "main"};
    windows_->handler(close);
    ASSERT_FALSE(flag->visible.load());
    windows_->clear_steps();
    windows_->created().at(0).on_page_load(true);
    // There is no event to wait for when nothing should happen; the pause gives a wrongly
    // scheduled show time to turn up.
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(windows_->steps().empty()) << "the flag is false: nothing is scheduled";

    flag->visible = true;
    windows_->created().at(0).on_page_load(true);
    windows_->created().at(0).on_page_load(true);
    EXPECT_TRUE(eventually([&] {
        return std::ranges::count(windows_->steps(), std::string("show main")) == 2;
    })) << "each finished load shows the window once";
}

TEST_F(Lifecycle, TheHttpInterfaceFollowsItsSetting) {
    const auto port = test::free_loopback_ports(1).front();
    start({}, [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
    });
    auto slot = app_->try_state<http_api::HttpApiServerSlot>();
    ASSERT_TRUE(eventually([&] { return slot->running_port() == port; }));
    httplib::Client client("127.0.0.1", port);
    EXPECT_TRUE(client.Get("/"));

    auto off = settings().get_settings();
    off.http_api_enabled = false;
    settings().write_settings(off);
    ASSERT_TRUE(eventually([&] {
        return logs_.contains("http_api: stopped (was on port " + std::to_string(port) + ")");
    }));
    EXPECT_FALSE(slot->running_port());
    EXPECT_FALSE(client.Get("/")) << "nothing listens any more";

    auto on = settings().get_settings();
    on.http_api_enabled = true;
    settings().write_settings(on);
    ASSERT_TRUE(eventually([&] { return slot->running_port() == port; }));
    // Writing equal settings again must not restart the server. The count of listening lines stays
    // at 2: one from the start, one from switching it back on.
    settings().write_settings(on);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(
        logs_.count(log::Level::Info, "http_api: listening on 127.0.0.1:" + std::to_string(port)),
        2u)
        << "a change of other settings leaves the running server alone";

    const auto moved_to = test::free_loopback_ports(2).back();
    on.http_api_port = moved_to;
    settings().write_settings(on);
    ASSERT_TRUE(eventually([&] { return slot->running_port() == moved_to; }));
    const auto health = httplib::Client("127.0.0.1", moved_to).Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // client still points at the first port, so a refused request shows that the move closed the
    // old listener.
    EXPECT_FALSE(client.Get("/")) << "the old port is free";
}

TEST(StartupTasks, OllamaModelNamesMatchWithoutCaseOrALatestTag) {
    // Case, outer spaces and a ":latest" tag on either side are ignored. Another tag counts:
    // "llama3" stands for "llama3:latest" and so differs from "llama3:8b".
    const struct {
        const char* configured;
        const char* installed;
        bool matches;
    } cases[] = {
        {"llama3", "llama3:latest", true}, {"llama3:latest", "llama3", true},
        {" Llama3 ", "LLAMA3", true},      {"llama3", "llama3:8b", false},
        {"llama3:8b", "llama3", false},    {"mistral", "llama3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ollama_model_matches(c.configured, c.installed), c.matches)
            << c.configured << " / " << c.installed;
    }
    // Trailing slashes and "/v1" parts are stripped repeatedly before "/api/generate" is added, so
    // an ending of "/v1/v1/" shrinks to nothing. An "/api" ending is kept, which is why it shows
    // twice in the last case.
    EXPECT_EQ(ollama_generate_url("http://127.0.0.1:11434/v1//"),
              "http://127.0.0.1:11434/api/generate");
    EXPECT_EQ(ollama_generate_url("http://h/v1/v1/"), "http://h/api/generate");
    EXPECT_EQ(ollama_generate_url("http://h/api"), "http://h/api/api/generate");
}

// Refinement through Ollama, with a fake `ollama` program on PATH and a fake server.
class OllamaWarmUp : public Lifecycle {
protected:
    OllamaWarmUp() {
        const auto bin = home_.root() / "bin";
        fs::create_directories(bin);
        // The fake program only appends its arguments to ollama.calls and exits, so the file's
        // existence shows that it was run. The stream is a temporary, closed at the end of the
        // statement, so the script is complete before anyone can run it.
        std::ofstream(bin / "ollama")
            << "#!/bin/sh\necho \"$@\" >> \"" << (home_.root() / "ollama.calls").string() << "\"\n";
        fs::permissions(bin / "ollama", fs::perms::owner_all);
        home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
        home_.set_env("WIM_DAX_OLLAMA_URL", server_.base_url());
    }

    void start_with_model(const std::string& model, bool selected = false) {
        start({}, [&](nlohmann::json& s) {
            s["post_process_enabled"] = true;
            s["post_process_provider_id"] = "ollama";
            s["post_process_models"]["ollama"] = model;
            for (auto& provider : s["post_process_providers"]) {
                if (provider["id"] == "ollama") {
                    // The ending "/v1/" has to be stripped, as ollama_generate_url() does, before
                    // a request can reach /api/generate on the fake server.
                    provider["base_url"] = server_.base_url() + "/v1/";
                }
            }
            if (selected) {
                s["selected_llm_provider_id"] = "ollama";
                s["selected_llm_model_id"] = model;
            }
        });
    }

    static test::ScriptedResponse tags(std::vector<std::string> names) {
        // Starting from an explicit array keeps an empty list as [] in the body; a default json
        // value would be written as null.
        nlohmann::json models = nlohmann::json::array();
        for (const auto& name : names) {
            models.push_back({{"name", name}});
        }
        return {.body = nlohmann::json{{"models", models}}.dump()};
    }

    test::FakeHttpServer server_;
};

TEST_F(OllamaWarmUp, AnInstalledModelIsWarmedUnderItsConfiguredName) {
    server_.on("GET", "/api/tags", tags({"LLAMA3:latest"}));
    server_.on("POST", "/api/generate", test::ScriptedResponse{.body = "{}"});
    start_with_model("llama3");
    ASSERT_TRUE(server_.wait_for_requests(2, 10s));
    const auto warm = server_.requests("POST", "/api/generate");
    ASSERT_EQ(warm.size(), 1u);
    // The server lists "LLAMA3:latest", which matches, but the request carries the name from the
    // settings.
    EXPECT_EQ(warm[0].body, R"({"model":"llama3","keep_alive":"30m","stream":false})");
    EXPECT_FALSE(fs::exists(home_.root() / "ollama.calls")) << "a running server is not started";
}

TEST_F(OllamaWarmUp, AServerThatNeverComesUpIsPolledTenTimes) {
    // A 503 answer counts as a server that is not ready, which leads to the start of the program
    // and the polling.
    server_.on("GET", "/api/tags", test::ScriptedResponse{.status = 503});
    start_with_model("llama3");
    ASSERT_TRUE(eventually([&] { return logs_.contains("Ollama did not report ready in time"); }));
    EXPECT_EQ(server_.requests("GET", "/api/tags").size(), 11u) << "one look, then ten polls";
    EXPECT_TRUE(logs_.contains("Auto-starting Ollama serve (configured as post-process provider)"));
    EXPECT_TRUE(eventually([&] { return fs::exists(home_.root() / "ollama.calls"); }));
    EXPECT_TRUE(server_.requests("POST", "/api/generate").empty());
}

TEST_F(OllamaWarmUp, AMissingModelIsReplacedInTheSettings) {
    // The first installed model takes the place of the missing one; with none installed the
    // settings are left with an empty name.
    const struct {
        std::vector<std::string> installed;
        const char* replacement;
        const char* message;
    } cases[] = {
        {{"mistral", "phi3"},
         "mistral",
         "Replaced unavailable Ollama model 'llama3' with installed model 'mistral' during startup "
         "warm-up"},
        {{},
         "",
         "Cleared unavailable Ollama model 'llama3' during startup warm-up because no Ollama "
         "models "
         "are installed locally"},
    };
    for (const auto& c : cases) {
        server_.on("GET", "/api/tags", tags(c.installed));
        start_with_model("llama3", true);
        ASSERT_TRUE(eventually([&] { return logs_.contains(c.message); })) << c.replacement;
        const auto now = settings().get_settings();
        EXPECT_EQ(now.post_process_models.at("ollama"), c.replacement);
        EXPECT_EQ(now.selected_llm_model_id, c.replacement);
        models::stop_external_model_storage_watcher();
        app_->state().clear();
    }
    EXPECT_TRUE(server_.requests("POST", "/api/generate").empty());
}

TEST_F(Lifecycle, ShutdownStopsTheServicesInOrderOnce) {
    const auto port = test::free_loopback_ports(1).front();
    start({}, [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
    });
    auto slot = app_->try_state<http_api::HttpApiServerSlot>();
    ASSERT_TRUE(eventually([&] { return slot->running_port().has_value(); }));
    RunEventHandler handler;
    shell::RunEvent requested(shell::RunEventKind::ExitRequested, 0);
    handler(app_, requested);
    // The second event finds the work done: the start and finish lines are expected once each
    // after both.
    shell::RunEvent exit(shell::RunEventKind::Exit, 0);
    handler(app_, exit);
    EXPECT_FALSE(requested.exit_prevented());
    EXPECT_EQ(logs_.count(log::Level::Info, "Starting Wim Dax shutdown"), 1u);
    EXPECT_EQ(logs_.count(log::Level::Info, "Finished Wim Dax shutdown"), 1u);
    EXPECT_FALSE(slot->running_port());
    // The idle watcher line is listed twice, and in_order() asks for two separate records, so a
    // single join does not pass. The port line is cut short because the number varies.
    const std::vector<std::string> order{
        "Starting Wim Dax shutdown",
        "Initiating operation cancellation...",
        "Operation cancellation completed - returned to idle state",
        "watch-folders: supervisor joined during shutdown",
        "http_api: stopped (was on port",
        "Idle watcher thread joined successfully",
        "Idle watcher thread joined successfully",
        "Finished Wim Dax shutdown"};
    EXPECT_TRUE(in_order(logs_, order));
    EXPECT_TRUE(app_->try_state<stt::TranscriptionManager>()->state().shutdown_signal.load());
    EXPECT_TRUE(
        app_->try_state<FileTranscriptionEngine>()->manager->state().shutdown_signal.load());
}

TEST_F(Lifecycle, CancelEmptiesTheSessionsMarksRunsCancelledAndFreesTheCoordinator) {
    start();
    const auto transcription = app_->try_state<stt::TranscriptionManager>();
    // Stands for seven runs so far: the cancel has to bring cancelled_through up to this number,
    // which marks the runs up to 7 as cancelled.
    transcription->state().processing_run_counter.store(7);
    actions::dictation::dictation_sessions().insert("transcribe", {});
    auto speech = app_->try_state<tts::TtsManager>();
    // The flag is shared with the speech manager, so the test sees the stop through its own
    // pointer.
    const auto playing = std::make_shared<std::atomic<bool>>(false);
    speech->replace_stop_flag(playing);

    cancel_current_operation(app_);

    EXPECT_EQ(transcription->state().cancelled_through.load(), 7u);
    EXPECT_FALSE(actions::dictation::dictation_sessions().find("transcribe").has_value());
    EXPECT_TRUE(playing->load()) << "the speech that played was stopped";
    EXPECT_TRUE(in_order(logs_, {"Initiating operation cancellation...",
                                 "Operation cancellation completed - returned to idle state"}));
    EXPECT_EQ(logs_.count(log::Level::Warn, "Transcription coordinator channel closed"), 0u);
}

TEST(Shutdown, AStopThatOutlastsItsLimitIsLeftBehind) {
    const auto started = std::chrono::steady_clock::now();
    // The stop sleeps on after the limit with nobody waiting for it, so it captures nothing from
    // this test.
    EXPECT_FALSE(finish_within(100ms, [] { std::this_thread::sleep_for(60s); }));
    // A hang guard, ten times the limit, far below the minute of the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(finish_within(2s, [] {}));
}

TEST_F(Lifecycle, AnExitWaitsOnceForTheMeetingBeingRecorded) {
    start();
    auto meetings = app_->try_state<meeting_capture::MeetingCaptureManager>();
    auto meeting = std::make_shared<meeting_capture::ActiveMeeting>();
    {
        // The lock ends with this block, before the handler runs and may take active_mutex itself.
        std::lock_guard lock(meetings->active_mutex);
        meetings->active = meeting;
    }
    RunEventHandler handler;
    shell::RunEvent requested(shell::RunEventKind::ExitRequested, 0);
    handler(app_, requested);
    EXPECT_TRUE(requested.exit_prevented());
    EXPECT_TRUE(meeting->stop_requested.load());
    EXPECT_FALSE(logs_.contains("Starting Wim Dax shutdown"));

    // The test plays the recorder's part: it alone ends the meeting, and the exit that was held
    // back is then asked of the loop again.
    meeting->finished = true;
    ASSERT_TRUE(eventually([&] { return loop_->exits().size() == 1; }, 5s))
        << "the wait ends as the meeting stops";
    shell::RunEvent again(shell::RunEventKind::ExitRequested, 0);
    meeting->finished = false;  // even a meeting still running holds the exit back only once
    // The same handler gets the second request. With the meeting set back to unfinished, only the
    // earlier wait can explain that it passes.
    handler(app_, again);
    EXPECT_FALSE(again.exit_prevented());
    EXPECT_EQ(logs_.count(log::Level::Info, "Starting Wim Dax shutdown"), 1u);
}

}  // namespace
}  // namespace wim_dax::app
