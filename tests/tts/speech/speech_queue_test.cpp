// The six places of the speech command queue, the workers' names and stacks, and the last
// output the manager remembers.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/threads/thread.h"
#include "support/thread_stack.h"
#include "tts/speech/speech_engines.h"
#include "tts/speech/speech_fixture.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts {
namespace {

using namespace std::chrono_literals;

// Commands that report their start and wait until they are let go.
class HeldCommands {
public:
    void run(std::string name) {
        // run_speech_command() blocks until its command has returned, so each command gets a
        // calling thread. Those threads use this object, so release_all_and_join() must run before
        // it is destroyed.
        threads_.emplace_back([this, name] {
            (void)run_speech_command(name, [this, name]() -> SpeechCommandResult {
                std::unique_lock lock(mutex_);
                // Keeps the name asked for beside the name and stack of the thread that really
                // runs the command, so that the tests can compare them.
                started_.push_back({name, threads::current_thread_name(), test::own_stack_size()});
                changed_.notify_all();
                // Waiting gives up the mutex, which lets other commands start. The condition looks
                // the name up in a set, so a release that came before the start is not lost.
                changed_.wait(lock, [&] { return released_.contains(name); });
                return {};
            });
        });
    }
    bool wait_started(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // True as well when more than count have started, or had started before the call.
        return changed_.wait_for(lock, limit, [&] { return started_.size() >= count; });
    }
    void release(const std::string& name) {
        std::lock_guard lock(mutex_);
        // Names stay in the set, so releasing one twice does no harm, and commands that share a
        // name are let go together.
        released_.insert(name);
        changed_.notify_all();
    }
    void release_all_and_join(const std::vector<std::string>& names) {
        // Releases every name before the first join: a command still waiting for a place needs the
        // others to finish. A name left out of the list would leave its join waiting forever.
        for (const auto& name : names) {
            release(name);
        }
        for (auto& thread : threads_) {
            thread.join();
        }
    }
    struct Start {
        std::string requested;
        std::string thread_name;
        std::size_t stack = 0;
    };
    std::vector<Start> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Start> started_;
    std::set<std::string> released_;
    std::vector<std::thread> threads_;
};

// Seven names for six places: the first six fill the queue and the last one has to wait. All but
// http-api-speak are longer than the 15 characters Linux keeps for a thread name, yet the tests
// expect them back whole.
const std::vector<std::string> kOrigins = {
    "tts-command-speak",         "tts-command-speak-preset",   "tts-command-reader-speak",
    "tts-command-preview-voice", "tts-command-preview-preset", "http-api-speak",
    "tts-shortcut-playback",
};

TEST(SpeechQueue, SixRunAtOnceAndTheSeventhWhenTheFirstEnds) {
    HeldCommands commands;
    for (std::size_t i = 0; i < 6; ++i) {
        commands.run(kOrigins[i]);
        // Waiting for each start before the next run fixes the order of the entries in started().
        ASSERT_TRUE(commands.wait_started(i + 1, 5s));  // started in this order
    }
    commands.run(kOrigins[6]);
    // Uses up its full 300 ms when the queue holds the seventh back as it should.
    EXPECT_FALSE(commands.wait_started(7, 300ms));
    commands.release(kOrigins[0]);
    EXPECT_TRUE(commands.wait_started(7, 5s));
    commands.release_all_and_join(kOrigins);
    for (const auto& start : commands.started()) {
        EXPECT_EQ(start.thread_name, start.requested);
        EXPECT_GE(start.stack, kTtsCommandStackBytes) << start.requested;
    }
    // The seventh got its place last, so it is the last entry.
    EXPECT_EQ(commands.started().back().requested, kOrigins[6]);
}

TEST(SpeechQueue, SevenSpeakRequestsWithRendersHeldOpen) {
    test::SpeechHarness harness;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::size_t>> workers;
    std::size_t renders = 0;
    std::size_t released = 0;
    // Notes the worker's name and stack as soon as a request reads its settings, which it can do
    // only once it has a place.
    harness.app->on_settings = [&] {
        std::lock_guard lock(mutex);
        workers.emplace_back(threads::current_thread_name(), test::own_stack_size());
        changed.notify_all();
    };
    auto engines = speech_engine_table();
    // Each render waits for its turn to be let go and ignores the stop of newer requests.
    engines.row(TtsEngineKind::System).render =
        [&](const ChunkRender&) -> std::expected<std::filesystem::path, std::string> {
        std::unique_lock lock(mutex);
        // The first render takes turn 0 and goes on once released is above 0. So released = 1
        // frees that one alone, and 7 frees turns 0 to 6.
        const auto turn = renders++;
        changed.notify_all();
        changed.wait(lock, [&] { return released > turn; });
        return std::unexpected(std::string("held render let go"));
    };
    const auto manager = harness.manager(engines);
    const auto wait_for = [&](auto done) {
        std::unique_lock lock(mutex);
        // The condition runs with the mutex held, so the lambdas passed in read the shared
        // counters without locking.
        return changed.wait_for(lock, 5s, done);
    };
    std::vector<std::unique_ptr<test::SpeakInBackground>> requests;
    for (std::size_t i = 0; i < 6; ++i) {
        requests.push_back(std::make_unique<test::SpeakInBackground>(
            manager, SpeakRequest{.text = "Hello."}, kOrigins[i]));
        // Each request has to reach its render before the next one starts; workers then has the
        // same order as kOrigins.
        ASSERT_TRUE(wait_for([&] { return renders == i + 1; }));
    }
    requests.push_back(std::make_unique<test::SpeakInBackground>(
        manager, SpeakRequest{.text = "Hello."}, kOrigins[6]));
    // Nothing signals that a request is queued, so the seventh gets 300 ms in which it could
    // wrongly start.
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(workers.size(), 6u) << "the seventh waits for a place";
        released = 1;
        changed.notify_all();
    }
    // The newer requests stopped the first while it rendered: a stop is no failure.
    EXPECT_TRUE(requests[0]->result());
    // The place freed by the first request brings in the seventh worker.
    ASSERT_TRUE(wait_for([&] { return workers.size() == 7; }));
    {
        std::lock_guard lock(mutex);
        released = 7;
        changed.notify_all();
    }
    // Joins them all so that workers can be read below without the lock. The outcomes are ignored:
    // the newest request has no later one to stop it and may report the failed render.
    for (auto& request : requests) {
        (void)request->result();
    }
    for (std::size_t i = 0; i < workers.size(); ++i) {
        EXPECT_EQ(workers[i].first, kOrigins[i]);
        EXPECT_GE(workers[i].second, kTtsCommandStackBytes) << kOrigins[i];
    }
}

// Six of the nine commands run and three wait. Ending command-0 must start command-6, then
// command-1 makes way for command-7 and command-2 for command-8.
TEST(SpeechQueue, WaitersAreServedInArrivalOrder) {
    HeldCommands commands;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 9; ++i) {
        names.push_back("command-" + std::to_string(i));
        commands.run(names.back());
        if (i < 6) {
            ASSERT_TRUE(commands.wait_started(i + 1, 5s));
        } else {
            // A waiting command reports nothing, so only a pause can make its arrival come before
            // the next one.
            std::this_thread::sleep_for(50ms);  // queued one after the other
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        commands.release(names[i]);
        // Waits after every release, so that the last entry is the command that this one place
        // went to.
        ASSERT_TRUE(commands.wait_started(7 + i, 5s));
        EXPECT_EQ(commands.started().back().requested, names[6 + i]);
    }
    commands.release_all_and_join(names);
}

TEST(SpeechQueue, RequestsThatEndEarlyFreeTheirPlaces) {
    test::SpeechHarness harness(
        [](nlohmann::json& s) { s["selected_tts_provider_id"] = "sherpa_pack"; });
    const auto manager = harness.manager();
    // Twelve requests, twice the number of places, half ending on blank text and half on the
    // missing pack. The blank ones succeed even without a pack, so the text is looked at before
    // the engine.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(manager->speak({.text = " \n "}, "tts-command-speak"));
        EXPECT_EQ(manager->speak({.text = "hello"}, "tts-command-speak").error(),
                  "No Sherpa-ONNX TTS pack is installed yet. Download a pack in Speech Output "
                  "settings first.");
    }
    HeldCommands commands;
    for (std::size_t i = 0; i < 6; ++i) {
        commands.run(kOrigins[i]);
    }
    // All six can start at once only if none of the requests above kept its place.
    EXPECT_TRUE(commands.wait_started(6, 5s));
    commands.release_all_and_join({kOrigins.begin(), kOrigins.begin() + 6});
}

// An exception on the worker must neither end the process nor reach the caller; it becomes an
// error result with a fixed text that does not carry "lost".
TEST(SpeechQueue, AWorkerThatDiesAnswersWithTheStoppedText) {
    const auto result = run_speech_command(
        "tts-command-speak", []() -> SpeechCommandResult { throw std::runtime_error("lost"); });
    EXPECT_EQ(result.error(), "TTS command thread stopped before returning a result.");
}

TEST(SpeechQueue, AClosedQueueTurnsAwayItsWaitersAndGrantsNothingMore) {
    // A queue of its own with a single place, so closing it leaves the one shared by the process
    // open for other tests.
    FifoSemaphore queue(1);
    ASSERT_TRUE(queue.acquire());
    std::promise<bool> waiter;
    std::thread waiting([&] { waiter.set_value(queue.acquire()); });
    auto answer = waiter.get_future();
    EXPECT_EQ(answer.wait_for(200ms), std::future_status::timeout) << "the one place is taken";
    // Closing wakes the waiter with false although the place is still held.
    queue.close();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(answer.get());
    waiting.join();
    // The place is free again after this, but a closed queue refuses all the same.
    queue.release();  // the holder still gives its place back
    EXPECT_FALSE(queue.acquire());
}

TEST(SpeechQueue, ACommandAfterTheShutdownCloseIsUnavailable) {
    // The threadsafe style runs the test binary afresh for the child, instead of going on in a
    // fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The queue is one per process: it is closed in a child of its own.
    EXPECT_EXIT(
        {
            HeldCommands running;
            running.run("tts-command-speak");
            if (!running.wait_started(1, 30s)) {
                std::fputs("the first command never started\n", stderr);
                // The exit code tells the failures apart: 2 for no start, 3 for a wrong answer
                // after the close, 4 for a wrong count of started commands. std::exit does not
                // destroy locals, so the unjoined thread in running causes no abort here.
                std::exit(2);
            }
            close_tts_command_queue();
            const auto after = run_tts_command<int>(
                "tts-command-list-voices", [] { return std::expected<int, std::string>(1); });
            if (after || after.error() != "TTS command queue is unavailable.") {
                std::fputs(after ? "a command ran after the close\n" : after.error().c_str(),
                           stderr);
                std::exit(3);
            }
            running.release_all_and_join({"tts-command-speak"});  // the running one finishes
            std::exit(running.started().size() == 1 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SpeechQueue, TheLastOutputIsTheSecondPairRemembered) {
    test::SpeechHarness harness;
    const auto manager = harness.manager();
    EXPECT_FALSE(manager->last_output());
    manager->remember_last_output("first", "en-US");
    // The pair is replaced as a whole: without a locale the second call clears "en-US" instead of
    // keeping it.
    manager->remember_last_output("second", std::nullopt);
    const auto last = manager->last_output();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, "second");
    EXPECT_EQ(last->locale, std::nullopt);
}

}  // namespace
}  // namespace wim_dax::tts
