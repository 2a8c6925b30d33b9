/*
 * Starts meetings through start_meeting against a fake bridge whose capabilities, free space and
 * status each test chooses. A start checks what the bridge can do and its arguments, registers the
 * meeting, checks the disk, and then leaves a worker polling the bridge's status until it reads
 * "stopped". Tests steer that worker by changing the status answer, so a test that sets
 * "recording" must set "stopped" again or the fixture's destructor waits out its 30 seconds. The
 * manager, the bridge and the tray counter are shared by all starts within one test.
 */
#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio_toolkit/recording/monotonic_clock.h"
#include "meeting_capture/meeting_record_fields.h"
#include "meeting_capture/meeting_start.h"
#include "meeting_commands_fixture.h"

namespace wim_dax::commands::meetings::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCapabilities =
    R"({"supported":true,"screen_permission":true,"microphone_permission":true,)"
    R"("applications":[{"id":4242,"name":"Talk","bundle_id":"talk"}],"microphones":[]})";

class MeetingStart : public MeetingCommandsFixture {
protected:
    // The default status is "stopped", so a worker ends by itself and a test that only cares about
    // the start has nothing to wind down. The single capability answer serves repeated starts too,
    // which the tests that start twice depend on.
    MeetingStart() {
        bridge->capability_answers = {std::string(kCapabilities)};
        bridge->session_handle = &handle_;
        bridge->answer_status(R"({"state":"stopped","error":null})");
    }
    // The wait belongs in this body: handle_ and then the base fixture are destroyed after it, and
    // the bridge holds a pointer to handle_ that a running worker could still use.
    ~MeetingStart() override {
        manager->request_stop();
        wait_until_finished();
    }

    // Overrides replace single keys, so {"processId", 7} leaves the other three as they are. The
    // default title has spaces around it to exercise trimming, and process 0 selects all system
    // audio. The overrides must be an object, because update() throws on a null.
    platform::CommandResult start(nlohmann::json overrides = nlohmann::json::object()) {
        nlohmann::json arguments{{"title", "  Weekly  "},
                                 {"processId", 0},
                                 {"microphoneId", ""},
                                 {"includeMicrophone", true}};
        arguments.update(overrides);
        return call("start_meeting", arguments);
    }

    // Returns quietly when the 30 seconds run out, so a stuck worker shows up as a failed
    // expectation in the caller and not as a hang.
    void wait_until_finished() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (manager->is_recording() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }

    // Whether the tray was refreshed `times` times in all; the worker refreshes it last.
    bool tray_refreshed(int times) const {
        // A separate wait is needed because is_recording() can turn false before the worker's last
        // refresh. The final comparison is exact, so a count already past the target fails as
        // well.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (tray_refreshes < times && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return tray_refreshes == times;
    }

    // Counts every entry directly under the root, not just folders with a session.json, so a
    // half-made folder left by a failed start is noticed.
    std::size_t meetings_on_disk() const {
        const auto entries = fs::directory_iterator(root());
        return static_cast<std::size_t>(std::distance(fs::begin(entries), fs::end(entries)));
    }

    // Only its address is used, as a non-null session handle; the tests never read its value.
    int handle_ = 0;
};

TEST_F(MeetingStart, AnswersTheNewRecordAtOnceAndRecords) {
    const auto answer = start();
    ASSERT_TRUE(answer) << answer.error();
    const auto& record = *answer;
    // Compared with the number of reflected fields, so a field added to MeetingSession is expected
    // in the answer without changing this test.
    EXPECT_EQ(record.size(), bindings::field_infos<meeting_capture::MeetingSession>().size());
    EXPECT_EQ(record["state"], "starting");
    EXPECT_EQ(record["title"], "Weekly");
    EXPECT_EQ(record["system_source"], "All system audio");
    EXPECT_EQ(record["backend"], "PulseAudio separate audio/microphone streams");
    const auto dir = root() / record["id"].get<std::string>();
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // The mask drops the file type bits. The folder must be open to its owner only, and
    // session.json below must be 0600, whatever broader modes the process would give by default.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "session.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    wait_until_finished();
    // The bridge answered "stopped" from the start, so the worker ended without any audio and the
    // saved state differs from the "starting" that was answered.
    EXPECT_EQ(meeting_capture::read_meeting_session(dir)->state, "interrupted")
        << "stopped before any buffer";
    EXPECT_TRUE(tray_refreshed(2)) << "when it became active and when its worker ended";
}

// One row of the refusal table. Arguments left as {} are a JSON null and mean no overrides, and
// space is the number of free bytes the bridge reports.
struct RefusedStart {
    const char* name;
    const char* capabilities;  // null: no answer
    nlohmann::json arguments;
    std::int64_t space;
    std::string error;
    int tray_refreshes;  // 2 once the meeting was registered: as it begins and as it fails
};

TEST_F(MeetingStart, RefusesInOrderAndChangesNothing) {
    // Must outlive the table below, because a row keeps only a pointer into this string.
    const std::string no_permission =
        R"({"supported":true,"screen_permission":true,"microphone_permission":false,)"
        R"("applications":[],"microphones":[]})";
    // Each row breaks one condition. 1LL << 40 is one tebibyte, which keeps the disk check out of
    // the way; the last row has 256 * 1024 * 1024 - 1 bytes. Process 7 is missing from a list that
    // holds only 4242. The NUL row gives its length of 3 explicitly, since the string would
    // otherwise end after the "a".
    const std::vector<RefusedStart> cases{
        {"no answer", nullptr, {}, 1LL << 40, "Native meeting capture returned no response.", 0},
        {"unsupported",
         R"({"supported":false,"screen_permission":true,"microphone_permission":true,"applications":[],"microphones":[]})",
         {},
         1LL << 40,
         "Meeting capture needs a running PulseAudio or PipeWire sound server.",
         0},
        {"microphone not allowed",
         no_permission.c_str(),
         {},
         1LL << 40,
         "Allow recording permissions, then restart Wim Dax if the system asks you to.",
         0},
        {"screen not allowed, without the microphone",
         R"({"supported":true,"screen_permission":false,"microphone_permission":true,"applications":[],"microphones":[]})",
         {{"includeMicrophone", false}},
         1LL << 40,
         "Allow recording permissions, then restart Wim Dax if the system asks you to.",
         0},
        {"negative process",
         kCapabilities,
         {{"processId", -1}},
         1LL << 40,
         "Invalid audio source.",
         0},
        {"long microphone",
         kCapabilities,
         {{"microphoneId", std::string(513, 'm')}},
         1LL << 40,
         "Invalid microphone.",
         0},
        {"NUL microphone",
         kCapabilities,
         {{"microphoneId", std::string("a\0b", 3)}},
         1LL << 40,
         "Invalid microphone.",
         0},
        {"gone application",
         kCapabilities,
         {{"processId", 7}},
         1LL << 40,
         "Selected source application is no longer running.",
         0},
        {"one byte short",
         kCapabilities,
         {},
         268'435'455,
         "At least 256 MB of free disk space is required to start a meeting recording.",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge->capability_answers = {c.capabilities ? std::optional<std::string>(c.capabilities)
                                                     : std::nullopt};
        bridge->space = c.space;
        // The rows share one fixture, so the counter keeps growing and only the difference belongs
        // to this row.
        const int refreshes_before = tray_refreshes;
        // A row without overrides holds null, which start() cannot merge.
        const auto answer = start(c.arguments.is_null() ? nlohmann::json::object() : c.arguments);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
        // This matters most for the disk row, where the meeting was already registered: the
        // failure has to take it out again and leave no folder.
        EXPECT_FALSE(manager->is_recording());
        EXPECT_EQ(meetings_on_disk(), 0u);
        // Read without waiting, so a refused start must have done its refreshes before it answers.
        EXPECT_EQ(tray_refreshes - refreshes_before, c.tray_refreshes);
    }
    // The same capabilities were refused above; leaving the microphone out is the only difference
    // in the request.
    bridge->capability_answers = {std::string(no_permission)};
    bridge->space = 1LL << 40;
    EXPECT_TRUE(start({{"includeMicrophone", false}})) << "no microphone, no permission needed";
}

TEST_F(MeetingStart, WaitsForRecoveryAndForTheRunningMeeting) {
    manager->recovering = true;
    EXPECT_EQ(start().error(), "Recovering saved meetings. Please try again in a moment.");
    manager->recovering = false;

    // Keeps the worker polling, so the meeting stays active until the test changes the answer.
    bridge->answer_status(R"({"state":"recording","error":null})");
    // One byte more than the refused row of the table, which fixes the limit as inclusive.
    bridge->space = 268'435'456;  // exactly enough
    ASSERT_TRUE(start());
    EXPECT_EQ(start().error(), "A meeting is already recording or stopping.");
    // Set before the stop is requested, so the worker finds the bridge still stopping and cannot
    // finish early.
    bridge->answer_status(R"({"state":"stopping","error":null})");
    manager->request_stop();
    ASSERT_TRUE(bridge->wait_for("stop", 1));
    // Polls made while recording are already in the count, so one more is awaited to be sure the
    // worker has polled again after the stop and is still holding the meeting.
    ASSERT_TRUE(bridge->wait_for("status", bridge->count("status") + 1)) << "a poll in stopping";
    EXPECT_EQ(start().error(), "A meeting is already recording or stopping.");
    bridge->answer_status(R"({"state":"stopped","error":null})");
    wait_until_finished();
    EXPECT_TRUE(start()) << "once the worker has finished";
}

TEST_F(MeetingStart, AnOperationOnAnotherMeetingRefusesTheStart) {
    // Held in a named variable so that the operation lasts until the end of the test. It is on a
    // different meeting, and still blocks a start.
    auto guard = manager->begin_meeting_operation("other");
    ASSERT_TRUE(guard);
    EXPECT_EQ(start().error(),
              "A meeting operation is already running. Wait for it or cancel analysis before "
              "starting a recording.");
}

TEST_F(MeetingStart, AStartJobThatThrowsLeavesTheNextStartPossible) {
    bool thrown = false;
    bridge->on_available_space = [&thrown] {
        // std::exchange returns the old value: false on the first call, which throws, and true
        // from then on, which lets the second start through.
        if (!std::exchange(thrown, true)) {
            throw std::runtime_error("The disk went away.");
        }
    };
    const auto failed = start();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "The disk went away.");
    EXPECT_FALSE(manager->is_recording());
    // One refresh for registering and one for failing. This has to be read before the next start
    // adds its own.
    EXPECT_EQ(tray_refreshes, 2);
    EXPECT_TRUE(start());
}

TEST_F(MeetingStart, ASecondStartWhileTheFirstIsBeingSetUpIsRefused) {
    // Opens the gate for the first start once the second one has its answer.
    std::promise<void> second_answered;
    const auto answered = second_answered.get_future().share();
    std::atomic<bool> held{false};
    // The first start's job waits at its free-space check, after the meeting was registered.
    bridge->on_available_space = [&, first = std::make_shared<std::atomic<bool>>(true)] {
        // exchange(false) yields true once, so only the first start waits here. If the second got
        // this far it would pass through, where waiting for its own answer would deadlock. The
        // flag sits behind a shared_ptr because std::function needs a copyable callable and an
        // atomic is not one.
        if (first->exchange(false)) {
            held = true;
            answered.wait();
        }
    };
    // A placeholder that tells a start that never answered from one that was refused. The thread
    // writes it, so it is read only after the join.
    platform::CommandResult first = std::unexpected(std::string("not answered"));
    std::thread first_start([&] { first = start(); });
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // Runs while the first start is parked at the disk check, so the refusal must come from the
    // registered meeting and must not wait for the first to finish.
    const auto second = start();
    // Has to come before the join, since the first start is waiting for it.
    second_answered.set_value();
    first_start.join();

    ASSERT_TRUE(first) << first.error();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "A meeting is already recording or stopping.");
    EXPECT_EQ(meetings_on_disk(), 1u);
}

TEST_F(MeetingStart, OfStartsIssuedTogetherExactlyOneRecords) {
    // The winner must stay active while the others are answered. With "stopped" its worker could
    // end early and let a second start succeed.
    bridge->answer_status(R"({"state":"recording","error":null})");
    constexpr int kStarts = 6;
    // Releases the threads together once the sixth has arrived, which makes the starts overlap.
    std::latch go(kStarts);
    std::vector<platform::CommandResult> answers(kStarts,
                                                 std::unexpected(std::string("not answered")));
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] {
            go.arrive_and_wait();
            // Each thread writes its own element of a vector that is already full size, so no lock
            // is needed.
            answers[static_cast<std::size_t>(i)] = start();
        });
    }
    for (auto& thread : starts) {
        thread.join();
    }
    // Only after every start has answered may the worker end.
    bridge->answer_status(R"({"state":"stopped","error":null})");

    const auto recorded =
        std::ranges::count_if(answers, [](const auto& a) { return a.has_value(); });
    EXPECT_EQ(recorded, 1);
    for (const auto& answer : answers) {
        if (!answer) {
            EXPECT_EQ(answer.error(), "A meeting is already recording or stopping.");
        }
    }
    EXPECT_EQ(meetings_on_disk(), 1u);
}

TEST_F(MeetingStart, TitlesAreTrimmedAndCut) {
    // A title of blanks alone is empty after trimming and falls back to a default.
    EXPECT_EQ(meeting_capture::meeting_title("   "), "Meeting");
    // Trimming comes before cutting: cutting " xxx..." to 120 first would keep the space and leave
    // only 119 letters.
    EXPECT_EQ(meeting_capture::meeting_title(" " + std::string(200, 'x') + " "),
              std::string(120, 'x'));
    // The limit counts characters, not bytes. The 119 letters and one two-byte "é" make 120
    // characters in 121 bytes; a cut at 120 bytes would split the "é".
    EXPECT_EQ(meeting_capture::meeting_title(std::string(119, 'a') + "\xC3\xA9\xC3\xA9"),
              std::string(119, 'a') + "\xC3\xA9");
}

}  // namespace
}  // namespace wim_dax::commands::meetings::test
