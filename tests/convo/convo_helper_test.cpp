// The speech-to-speech helper: found in trusted places, started with its model settings,
// probed for health, and stopped with the controller. The helper is a python stand-in.
#include <signal.h>
#include <sys/stat.h>

#include <fmt/core.h>

#include "convo_fixture.h"
#include "stand_in_helper.h"
#include "support/background_process.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::convo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts, probes and stops a real child process through the controller, with a python script in
// the role of the helper. A test sets the script's variables, rebuilds the controller with
// options, and runs convo_ensure_helper_running. It then judges the outcome by the script's own
// records, the captured log and the child's pid. Variables have to be set before the start that
// should see them.
class ConvoHelper : public ConvoFixture {
public:
    // With the defaults, 60 attempts at 200 ms give a start about 12 seconds to become healthy.
    // The port is the one the script is told to listen on, and helper_variable leads the search to
    // the script.
    HelperOptions options(std::chrono::milliseconds interval = 200ms, int attempts = 60) {
        return {.port = stand_in_.port(),
                .poll_interval = interval,
                .poll_attempts = attempts,
                .helper_variable = stand_in_.script().string(),
                .qwen3_cache_dir = "/models/llm/qwen3-cache"};
    }

    StandInHelper stand_in_;
    wim_dax::test::LogCapture logs_;
};

TEST_F(ConvoHelper, AStartedHelperGetsItsPortAndModelAndIsStoppedWithTheController) {
    // A model id already in the environment must not reach the helper: the start record below
    // shows the controller's own model in its place.
    stand_in_.set("PERSONAPLEX_MODEL_ID", "someone/else");
    // Two probes are answered as unhealthy, so the third is the first to succeed, which gives the
    // "3 attempts" in the log.
    stand_in_.set("STAND_IN_UNHEALTHY_PROBES", "2");
    make_controller({}, options(1500ms));
    EXPECT_EQ(call("convo_check_availability"),
              json({{"available", true}, {"reason", nullptr}, {"helper_running", false}}));
    ASSERT_EQ(call("convo_ensure_helper_running"), json(nullptr));
    EXPECT_TRUE(logs_.contains("PersonaPlex audio-server is healthy after 3 attempts"));
    EXPECT_TRUE(
        logs_.contains("Starting PersonaPlex audio-server from: " + stand_in_.script().string()));
    const auto start = stand_in_.records("start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["argv"], json::array({"--port", std::to_string(stand_in_.port())}));
    EXPECT_EQ(start[0]["model"], "Tavrolin/PersonaPlex-7B-MLX-8bit");
    EXPECT_EQ(start[0]["cache"], "/models/llm/qwen3-cache");
    EXPECT_EQ(call("convo_check_availability")["helper_running"], true);

    // A second start finds it healthy and starts nothing.
    ASSERT_EQ(call("convo_ensure_helper_running"), json(nullptr));
    EXPECT_EQ(stand_in_.records("start").size(), 1u);

    // The pid has to be read now, because the controller that knows it is destroyed just below.
    const auto pid = controller_->helper().child_pid();
    ASSERT_TRUE(pid.has_value());
    // The dispatcher goes first because its commands were registered with the controller.
    // Resetting controller_ then runs the destructor, and the process being gone right afterwards
    // shows that the stop does not return early.
    dispatcher_.reset();
    controller_.reset();
    EXPECT_TRUE(logs_.contains("Stopping PersonaPlex audio-server"));
    EXPECT_FALSE(process_alive(*pid));
}

TEST_F(ConvoHelper, OverlappingStartsStartOneHelper) {
    // Three unhealthy probes at 300 ms keep the first start waiting, so the other threads arrive
    // while it is still under way.
    stand_in_.set("STAND_IN_UNHEALTHY_PROBES", "3");
    make_controller({}, options(300ms));
    // The vector has its full size before a thread starts, so the references stay valid. One
    // thread writes one element, which needs no lock, and join comes before the results are read.
    std::vector<std::expected<void, std::string>> results(3);
    std::vector<std::thread> starts;
    for (auto& result : results) {
        starts.emplace_back(
            [this, &result] { result = controller_->helper().ensure_audio_server_running(); });
    }
    for (auto& start : starts) {
        start.join();
    }
    for (const auto& result : results) {
        EXPECT_TRUE(result.has_value()) << result.error();
    }
    EXPECT_EQ(stand_in_.records("start").size(), 1u);
}

TEST_F(ConvoHelper, AHelperThatExitsAtOnceReportsItsStatusAndLastLines) {
    stand_in_.set("STAND_IN_MODE", "exit");
    // Lines are numbered from 0, so the last is 199. Together they are far longer than the 1000
    // bytes that the error may quote, which means the beginning has to be cut and the end kept.
    stand_in_.set("STAND_IN_LINES", "200");
    make_controller({}, options());
    const auto error = error_of("convo_ensure_helper_running");
    // This must stop the test on failure, since substr below would throw if the error were shorter
    // than the prefix.
    ASSERT_TRUE(error.starts_with("audio-server exited with exit status: 2: ")) << error;
    const auto tail = error.substr(std::string("audio-server exited with exit status: 2: ").size());
    EXPECT_LE(tail.size(), 1000u);
    EXPECT_TRUE(tail.ends_with("stand-in error line 199")) << tail;
    // A helper that has exited is no longer reported as a child.
    EXPECT_FALSE(controller_->helper().child_pid().has_value());
}

TEST_F(ConvoHelper, AHelperThatNeverAnswersKeepsRunningAndIsReplacedOnTheNextStart) {
    stand_in_.set("STAND_IN_MODE", "silent");
    // Sixty attempts at 50 ms wait about 3 seconds, while the error still speaks of 30 seconds:
    // its text does not follow the options.
    make_controller({}, options(50ms, 60));
    EXPECT_EQ(error_of("convo_ensure_helper_running"),
              "audio-server started but did not become healthy within 30 seconds.");
    EXPECT_EQ(logs_.count(log::Level::Warn,
                          "PersonaPlex audio-server did not become healthy within timeout"),
              1u);
    // The timeout leaves the child running, perhaps still loading. The next start ends this one
    // and launches another, as the differing pids and the dead first process show.
    const auto first = controller_->helper().child_pid();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(process_alive(*first));

    EXPECT_EQ(error_of("convo_ensure_helper_running"),
              "audio-server started but did not become healthy within 30 seconds.");
    const auto second = controller_->helper().child_pid();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(process_alive(*first));
}

TEST_F(ConvoHelper, AHealthyHelperOfThisUserIsUsedWithoutSearching) {
    // This server runs inside the test process, so the listener belongs to the same user and may
    // be used.
    wim_dax::test::FakeHttpServer running;
    running.on("GET", "/health", wim_dax::test::ScriptedResponse{.body = "{}"});
    auto opts = options();
    opts.port = static_cast<std::uint16_t>(running.port());
    // The path does not exist, so a search would find no helper here; success shows that the
    // health probe came first.
    opts.helper_variable = "/nonexistent/audio-server";
    make_controller({}, opts);
    EXPECT_EQ(call("convo_ensure_helper_running"), json(nullptr));
    EXPECT_FALSE(logs_.contains("Starting PersonaPlex audio-server"));
    // The helper counts as running although the controller has no child, so there is no process
    // here for it to stop.
    EXPECT_FALSE(controller_->helper().child_pid().has_value());
    EXPECT_EQ(call("convo_check_availability")["helper_running"], true);
}

TEST_F(ConvoHelper, TheSearchTrimsTheVariableAndPassesOverUntrustedFiles) {
    struct Case {
        std::optional<std::string> variable;
        std::vector<std::string> candidates;
    };
    // The first value loses its outer spaces and newline and leads the list. A value of spaces
    // only is treated like an unset variable, which leaves the own copy and the system path.
    const Case cases[] = {
        {"  /opt/helper/audio-server \n",
         {"/opt/helper/audio-server", "/own/personaplex/audio-server",
          "/usr/local/bin/audio-server"}},
        {"   ", {"/own/personaplex/audio-server", "/usr/local/bin/audio-server"}},
        {std::nullopt, {"/own/personaplex/audio-server", "/usr/local/bin/audio-server"}},
    };
    for (const auto& c : cases) {
        PersonaPlexHelper helper(
            {.helper_variable = c.variable, .own_copy = fs::path("/own/personaplex/audio-server")});
        std::vector<std::string> got;
        // The list is built from the paths alone, so none of these files has to exist; it gives
        // the order in which they are tried.
        for (const auto& path : helper.audio_server_candidates()) {
            got.push_back(path.string());
        }
        EXPECT_EQ(got, c.candidates);
    }

    // A world-writable copy and a directory are not run; nothing else is found.
    const auto writable = stand_in_.script();
    ::chmod(writable.c_str(), 0777);
    const auto folder = writable.parent_path() / "folder";
    fs::create_directory(folder);
    for (const auto& candidate : {writable, folder}) {
        EXPECT_FALSE(trusted_helper_file(candidate)) << candidate;
        auto opts = options();
        opts.helper_variable = candidate.string();
        opts.own_copy = fs::path("/own/personaplex/audio-server");
        // Replaces the lookup through PATH, so an audio-server installed on the machine cannot
        // change the result.
        opts.search_path = [] { return std::optional<fs::path>(); };
        make_controller({}, opts);
        // A refused candidate is still named first in the error, so the user sees the path that
        // was tried.
        EXPECT_EQ(error_of("convo_ensure_helper_running"),
                  fmt::format("PersonaPlex helper binary (audio-server) not found. Set "
                              "WIM_DAX_PERSONAPLEX_HELPER to the built helper binary, or "
                              "install/build audio-server so one of these paths exists: {}, "
                              "/own/personaplex/audio-server, /usr/local/bin/audio-server, "
                              "$PATH (via `which audio-server`)",
                              candidate.string()));
    }
    EXPECT_TRUE(stand_in_.records("start").empty());
    ::chmod(writable.c_str(), 0755);
    // The same file is accepted once group and others lose write permission, so the mode alone
    // caused the refusal.
    EXPECT_TRUE(trusted_helper_file(writable));
}

TEST_F(ConvoHelper, TheSearchPathIsAskedThroughWhich) {
    // PATH is searched from left to right, so the script's directory comes before the system ones
    // and wins over an installed audio-server.
    stand_in_.set("PATH", stand_in_.script().parent_path().string() + ":/usr/bin:/bin");
    EXPECT_EQ(which_audio_server(), stand_in_.script());
    stand_in_.set("PATH", "/nonexistent");
    EXPECT_EQ(which_audio_server(), std::nullopt);
}

TEST_F(ConvoHelper, AListenerOfAnotherUserIsRefusedAndReceivesOnlyTheProbe) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "running a helper as another user needs root";
    }
    stand_in_.release_port();
    // setpriv switches to uid 65534 and drops the extra groups before python starts, so the
    // listening socket belongs to another user.
    wim_dax::test::BackgroundProcess stranger(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3",
         stand_in_.script().string(), "--port", std::to_string(stand_in_.port())});
    // Until the stranger listens.
    PersonaPlexHelper probe({.port = stand_in_.port()});
    ASSERT_TRUE(stand_in_.wait_for_records("start", 1));
    const auto end = std::chrono::steady_clock::now() + 30s;
    // A start record does not yet mean that the port is open, so this probes until the script has
    // logged a health request. It gives up after 30 seconds; the steady clock is not moved by
    // changes to the system time.
    while (stand_in_.records("health").empty() && std::chrono::steady_clock::now() < end) {
        (void)probe.is_audio_server_healthy();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(stand_in_.records("start")[0]["uid"], 65534);
    // Counted after the waiting loop, so any later growth comes from the controller's own probes.
    const auto probes = stand_in_.records("health").size();
    make_controller({}, options());
    const std::string refusal =
        fmt::format("Port {} is held by a program of another user; recordings are not sent to it.",
                    stand_in_.port());
    EXPECT_EQ(error_of("convo_ensure_helper_running"), refusal);
    EXPECT_EQ(call("convo_check_availability")["helper_running"], false);
    const auto id = prepare("selection");
    // The three bytes are no valid recording, yet the answer is the refusal: the owner of the port
    // decides before the audio matters.
    EXPECT_EQ(error_of("convo_send_audio_turn",
                       {{"sessionId", id}, {"wavBytes", json::array({1, 2, 3})}}),
              refusal);
    EXPECT_GT(stand_in_.records("health").size(), probes);
    EXPECT_TRUE(stand_in_.records("transcribe").empty());
    EXPECT_TRUE(stand_in_.records("respond").empty());
    // The one start is the other user's process; the controller did not launch a helper beside it.
    EXPECT_TRUE(stand_in_.records("start").size() == 1u);
}

}  // namespace
}  // namespace wim_dax::convo::test
