/*
 * Drives the application from outside its windows: by SIGUSR1 and SIGUSR2 sent to the test process
 * itself, by the arguments of a second launch, and by the tray. Each path looks up the coordinator
 * managed in the app's state, where a recording one notes the inputs the tests compare. Signals
 * and real launches reach it from elsewhere, so those tests wait with wait_for_inputs, while
 * direct calls are compared after they return. The last test leaves the coordinator aside and
 * checks the steps and log lines of showing the main window.
 */
#include <csignal>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/signal_handle.h"
#include "core/storage/storage_paths.h"
#include "platform/single_instance/single_instance.h"
#include "recording_coordinator.h"
#include "running_app.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/log_capture.h"
#include "support/recording_windows.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using test::CoordinatorInput;

// Members are destroyed in reverse order: running_ ends its loop and clears the app's state while
// logs_ still captures. Keep logs_ declared first so that it also covers the start of the app.
class RemoteControl : public testing::Test {
protected:
    // The body runs after every member is initialised, so coordinator_ is ready although it is
    // declared last. The explicit type files it under the interface; without it the deduced type
    // would be RecordingCoordinator.
    RemoteControl() { running_.app()->manage<actions::TranscriptionCoordinator>(coordinator_); }

    const shell::AppHandle& app() { return running_.app(); }

    wim_dax::test::LogCapture logs_;
    test::RunningApp running_;
    std::shared_ptr<test::RecordingCoordinator> coordinator_ =
        std::make_shared<test::RecordingCoordinator>();
};

TEST_F(RemoteControl, UserSignalsToggleDictation) {
    register_signal_remote_control(app());
    // Fatal on purpose: without a handler, the SIGUSR1 below would end the whole test process by
    // its default action.
    ASSERT_NE(app()->try_state<SignalListener>(), nullptr);
    EXPECT_EQ(logs_.count(log::Level::Debug, "Signal handlers registered (SIGUSR1, SIGUSR2)"), 1u);

    ::kill(::getpid(), SIGUSR1);
    // Waiting between the two signals fixes their order. Two different signals pending together
    // need not be delivered in the order they were sent.
    ASSERT_TRUE(coordinator_->wait_for_inputs(1, 5s));
    ::kill(::getpid(), SIGUSR2);
    ASSERT_TRUE(coordinator_->wait_for_inputs(2, 5s));
    EXPECT_EQ(coordinator_->inputs(), (std::vector<CoordinatorInput>{
                                          {"transcribe_with_post_process", "SIGUSR1", true, false},
                                          {"transcribe", "SIGUSR2", true, false}}));
    EXPECT_EQ(logs_.count(log::Level::Debug, "Received SIGUSR1"), 1u);
    EXPECT_EQ(logs_.count(log::Level::Debug, "Received SIGUSR2"), 1u);
}

TEST_F(RemoteControl, ASignalTakenBeforeTheListenerStartsWaitsForIt) {
    // Taking the signals first closes the gap before a listener exists. The same source is then
    // passed to the registration, so a signal that arrived in between is still there to be read.
    auto taken = take_remote_control_signals();
    ASSERT_NE(taken, nullptr);
    ::kill(::getpid(), SIGUSR2);  // handled, not the default end of the process
    register_signal_remote_control(app(), taken);
    ASSERT_TRUE(coordinator_->wait_for_inputs(1, 5s));
    EXPECT_EQ(coordinator_->inputs(),
              (std::vector<CoordinatorInput>{{"transcribe", "SIGUSR2", true, false}}));
}

TEST_F(RemoteControl, ASignalBeforeTheCoordinatorExistsIsDropped) {
    // A separate app with no coordinator in its state. The fixture's coordinator belongs to
    // another app and must stay empty to the end.
    auto bare = shell::App::create({});
    register_signal_remote_control(bare);
    ::kill(::getpid(), SIGUSR1);
    // No coordinator means no input to wait for, so the log is polled instead, for at most 500 x
    // 10 ms = 5 s.
    for (int i = 0; i < 500 && !logs_.contains("TranscriptionCoordinator not initialized"); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    const auto records = logs_.records();
    // The checks below index up to records[2], so a shorter log has to stop the test here.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[1].message, "Received SIGUSR1");
    EXPECT_EQ(records[2].level, log::Level::Warn);
    EXPECT_EQ(records[2].target, "signal_handle");
    EXPECT_EQ(records[2].message, "TranscriptionCoordinator not initialized");
    // No RunningApp owns this app, so its state, which holds the listener, is cleared by hand as
    // ~RunningApp does for its own.
    bare->state().clear();
    EXPECT_TRUE(coordinator_->inputs().empty());
}

TEST_F(RemoteControl, TheListenerStopsOnceAndLetsGoOfTheSignals) {
    // The test keeps its own hold on the source, so that it can still ask whether it is closed
    // after the listener has stopped.
    auto source = signals::SignalSource::create({SIGUSR1, SIGUSR2});
    ASSERT_TRUE(source);
    auto listener = start_signal_handler(app(), *source);
    stop_signal_handler(*listener);
    stop_signal_handler(*listener);  // returns at once
    ::kill(::getpid(), SIGUSR2);     // no thread takes it any more
    // That nothing arrives has no event to wait for, so a fixed pause gives a wrongly running
    // listener time to deliver.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(coordinator_->inputs().empty());
    EXPECT_TRUE((*source)->is_closed());
    listener.reset();  // the release stops it too, and finds it stopped
}

// The order that counts is the handler's, not that of the arguments: --toggle-transcription wins
// even when it stands after --toggle-post-process, and --cancel yields to a start beside it. Flags
// match whole and by case, so --cancel=1 is unknown, and a launch with no known flag shows the
// window. The first argument is read like the others, as the last case shows.
TEST_F(RemoteControl, ASecondLaunchIsReadByItsFirstKnownFlag) {
    // In the expected inputs a toggle ends in true, false, a start in true, true and a stop in
    // false, true.
    const struct {
        std::vector<std::string> args;
        std::vector<CoordinatorInput> inputs;
        std::size_t cancels;
        bool shown;
    } cases[] = {
        {{"wim_dax", "--toggle-transcription"}, {{"transcribe", "CLI", true, false}}, 0, false},
        {{"wim_dax", "--toggle-post-process"},
         {{"transcribe_with_post_process", "CLI", true, false}},
         0,
         false},
        {{"wim_dax", "--toggle-post-process", "--toggle-transcription"},
         {{"transcribe", "CLI", true, false}},
         0,
         false},
        {{"wim_dax", "--cancel", "--toggle-transcription"},
         {{"transcribe", "CLI", true, false}},
         0,
         false},
        {{"wim_dax", "--start-transcription"}, {{"transcribe", "CLI", true, true}}, 0, false},
        {{"wim_dax", "--stop-transcription"}, {{"transcribe", "CLI", false, true}}, 0, false},
        {{"wim_dax", "--stop-transcription", "--toggle-post-process"},
         {{"transcribe_with_post_process", "CLI", true, false}},
         0,
         false},
        {{"wim_dax", "--cancel", "--start-transcription"},
         {{"transcribe", "CLI", true, true}},
         0,
         false},
        {{"wim_dax", "--start-hidden", "--cancel"}, {}, 1, false},
        {{"wim_dax"}, {}, 0, true},
        {{}, {}, 0, true},
        {{"wim_dax", "--CANCEL", "--cancel=1", "--toggle-transcription=yes"}, {}, 0, true},
        {{"--toggle-transcription"}, {{"transcribe", "CLI", true, false}}, 0, false},
    };
    // Each case gets its own app, coordinator and log, so nothing recorded by one can satisfy the
    // next.
    for (const auto& c : cases) {
        // Calling back() on the empty argument list would be undefined, hence the placeholder.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        auto coordinator = std::make_shared<test::RecordingCoordinator>();
        test::RunningApp running;
        running.app()->manage<actions::TranscriptionCoordinator>(coordinator);
        running.app()->manage(std::make_shared<MainWindowVisibleFlag>());
        wim_dax::test::LogCapture logs;
        handle_instance_request(running.app(), c.args, "/ignored");
        // Work posted to the main thread must have run before the log and the flag are read.
        running.drain();
        EXPECT_EQ(coordinator->inputs(), c.inputs);
        EXPECT_EQ(coordinator->cancels().size(), c.cancels);
        // A headless app has no window to inspect, so this log line stands for the attempt to show
        // one. The flag below is set all the same.
        EXPECT_EQ(logs.contains("There is no main window to show in a headless start"), c.shown);
        EXPECT_FALSE(logs.contains("Main window not found"));
        EXPECT_EQ(running.app()->try_state<MainWindowVisibleFlag>()->visible.load(), c.shown);
        if (c.cancels > 0) {
            EXPECT_TRUE(logs.contains("Initiating operation cancellation..."));
            EXPECT_TRUE(logs.contains("Operation cancellation completed - returned to idle state"));
        }
    }
}

// A held binding's repeats are launches of their own, and one launched before the release can
// arrive after its stop: it starts nothing then, while a later press does.
TEST_F(RemoteControl, AStartLaunchedBeforeTheLastStopIsDropped) {
    // The stop at 110 drops the starts at 108 and at 110: a start has to be launched later than
    // the last stop, and an equal time is not later. The one at 111 passes, and so does 0, which
    // is not held against the stop. Stops are not dropped, even the older one at 109. Eight
    // launches so leave six inputs.
    const struct {
        const char* flag;
        std::uint64_t launched_at;
    } launches[] = {
        {"--start-transcription", 100}, {"--start-transcription", 104},
        {"--stop-transcription", 110},  {"--start-transcription", 108},
        {"--start-transcription", 110}, {"--stop-transcription", 109},
        {"--start-transcription", 111}, {"--start-transcription", 0},
    };
    for (const auto& launch : launches)
        handle_instance_request(app(), {"wim_dax", launch.flag}, "/", launch.launched_at);
    EXPECT_EQ(coordinator_->inputs(),
              (std::vector<CoordinatorInput>{{"transcribe", "CLI", true, true},
                                             {"transcribe", "CLI", true, true},
                                             {"transcribe", "CLI", false, true},
                                             {"transcribe", "CLI", false, true},
                                             {"transcribe", "CLI", true, true},
                                             {"transcribe", "CLI", true, true}}));
}

TEST_F(RemoteControl, ALaunchOfTheRealBinaryReachesTheCoordinator) {
    wim_dax::test::TempHome home;
    // Set before the claim and the launches, so that neither this process nor the ones it starts
    // can reach the session bus of the machine.
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    // This test process is the running instance, with the handler the application installs.
    auto claim = single_instance::claim_single_instance(
        {std::string(core::kAppIdentifier), {}}, {{"first"}, "/"},
        [app = app()](single_instance::InstanceRequest request) {
            handle_instance_request(app, request.args, request.cwd, request.launched_at);
        });
    ASSERT_TRUE(claim) << claim.error();
    // If another instance held the claim, the launches below would report to that one and not to
    // this test.
    ASSERT_EQ(claim->outcome, single_instance::ClaimOutcome::Primary);

    // The stop's launch is later than the start's, so the start after it still counts.
    for (const char* flag : {"--toggle-transcription", "--toggle-post-process",
                             "--stop-transcription", "--start-transcription"}) {
        // Each launch is run to its end before the next begins, which keeps the four inputs in
        // order.
        const auto second = wim_dax::test::run_process_split({WIM_DAX_BINARY, flag});
        EXPECT_EQ(second.exit_code, 0) << flag << ": " << second.err;
        EXPECT_EQ(second.out.find("Running headless"), std::string::npos) << "no setup ran";
    }
    // A launch can exit before its request has been handled here, so the inputs are waited for.
    ASSERT_TRUE(coordinator_->wait_for_inputs(4, 5s));
    EXPECT_EQ(coordinator_->inputs(),
              (std::vector<CoordinatorInput>{{"transcribe", "CLI", true, false},
                                             {"transcribe_with_post_process", "CLI", true, false},
                                             {"transcribe", "CLI", false, true},
                                             {"transcribe", "CLI", true, true}}));
}

TEST_F(RemoteControl, TheTrayStartsPlainDictation) {
    // The same input as --toggle-transcription gives, with only the source differing.
    send_coordinator_input(app());
    EXPECT_EQ(coordinator_->inputs(),
              (std::vector<CoordinatorInput>{{"transcribe", "Tray", true, false}}));
}

// A window host with a main window that refuses to be focused.
class OneWindow final : public test::RecordingWindows {
public:
    // The overlay comes first in the list, so taking simply the first window would show up as a
    // wrong label in the steps.
    OneWindow() : RecordingWindows({"recording_overlay", "main"}) {}
    std::expected<void, std::string> focus(std::string_view) override {
        return std::unexpected(std::string("the window manager refused"));
    }
};

TEST(MainWindow, EveryStepIsTriedAndEachFailureLogged) {
    auto windows = std::make_shared<OneWindow>();
    auto app = shell::App::create({.windows = windows});
    wim_dax::test::LogCapture logs;
    show_main_window_now(app, Focus::Take);
    // The refused focus adds no step, because the override returns without recording one. It shows
    // in the log alone.
    EXPECT_EQ(windows->steps(), (std::vector<std::string>{"unminimize main", "show main"}));
    EXPECT_TRUE(logs.contains("Showing main window"));
    EXPECT_EQ(logs.count(log::Level::Error,
                         "Failed to focus webview window: the window manager "
                         "refused"),
              1u);
    // A show the person did not ask for does not ask for the focus.
    show_main_window_now(app, Focus::Leave);
    // The count matches part of a message, so this shorter text finds the earlier failure again.
    // Still 1 means the second call added none.
    EXPECT_EQ(logs.count(log::Level::Error, "Failed to focus webview window"), 1u);

    // With no windows at all the list of labels in the message is empty, and the call returns
    // after logging.
    auto headless = shell::App::create({.windows = std::make_shared<shell::NoWindows>()});
    show_main_window_now(headless, Focus::Take);
    EXPECT_EQ(logs.count(log::Level::Error, "Main window not found. Webview labels: []"), 1u);
}

}  // namespace
}  // namespace wim_dax::app
