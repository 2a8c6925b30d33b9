#pragma once

// A recording run on its own thread over the scripted native capture, a clock the test moves,
// real files in a temporary meetings root and the event recorder.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_recording.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/random/random.h"
#include "support/event_recorder.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture::test {

class SteppedClock final : public audio_toolkit::recording::MonotonicClock {
public:
    TimePoint now() const override {
        reads_.fetch_add(1);
        return start_ + offset_.load();
    }
    void wait(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
              std::optional<TimePoint>) const override {
        ready.wait_for(lock, std::chrono::milliseconds(2));
    }
    void set(std::chrono::nanoseconds offset) { offset_ = offset; }
    std::chrono::nanoseconds offset() const { return offset_.load(); }
    std::size_t reads() const { return reads_.load(); }

private:
    TimePoint start_ = std::chrono::steady_clock::now();
    std::atomic<std::chrono::nanoseconds> offset_{std::chrono::nanoseconds(0)};
    mutable std::atomic<std::size_t> reads_{0};
};

inline constexpr const char* kRecordingStatus = R"({"state":"recording","error":null})";
inline constexpr const char* kStoppedStatus = R"({"state":"stopped","error":null})";

class MeetingLoopFixture : public testing::Test {
public:
    MeetingLoopFixture() {
        bridge->session_handle = &handle_;
        bridge->answer_status(kRecordingStatus);
        session.id = id;
        session.state = "starting";
        session.system_process_id = 0;
        // The clock reads at these calls tell when the loop has gone past a poll's checks.
        bridge->on_status = [this] {
            reads_at_status = clock->reads();
            if (at_status) {
                at_status();
            }
        };
        bridge->on_available_space = [this] { reads_at_space = clock->reads(); };
    }
    ~MeetingLoopFixture() override {
        meeting->stop_requested = true;
        bridge->answer_status(kStoppedStatus);
        clock->set(clock->offset() + std::chrono::hours(24));
        if (worker.joinable()) {
            worker.join();
        }
    }

    MeetingRecordingServices services() {
        return {.bridge = bridge, .events = events, .clock = clock, .refresh_tray = [this] {
                    ++tray_refreshes;
                }};
    }

    void launch() {
        std::filesystem::create_directory(dir);
        ASSERT_TRUE(write_meeting_session(dir, session));
        worker =
            std::thread([this, s = services()] { run_meeting_worker(s, dir, session, meeting); });
    }

    void start() {
        launch();
        ASSERT_TRUE(bridge->wait_for("start", 1));
        wait_for_reads(1);  // the start instant
    }

    // Moves the clock to `at` since the start and waits until the poll that follows has taken
    // its last instant: two clock reads after its free-space check.
    void poll_at(std::chrono::milliseconds at) {
        const auto checks = bridge->count("available_space");
        status_at(at, false);
        ASSERT_TRUE(bridge->wait_for("available_space", checks + 1))
            << "no complete poll at " << at.count() << " ms";
        wait_for_reads(reads_at_space + 2);
    }

    // As poll_at for a status that cannot be read: two clock reads after the status call.
    void status_at(std::chrono::milliseconds at, bool settle = true) {
        const auto polls = bridge->count("status");
        clock->set(at);
        ASSERT_TRUE(bridge->wait_for("status", polls + 1)) << "no poll at " << at.count() << " ms";
        if (settle) {
            wait_for_reads(reads_at_status + 2);
        }
    }

    void wait_for_reads(std::size_t reads) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (clock->reads() < reads && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_GE(clock->reads(), reads) << "the loop did not go on";
    }

    // Answers "stopped" at the next poll and waits for the worker to finish.
    MeetingSession end_at(std::chrono::milliseconds at) {
        bridge->answer_status(kStoppedStatus);
        clock->set(at);
        worker.join();
        EXPECT_TRUE(meeting->finished.load());
        return read_final();
    }

    MeetingSession join() {
        worker.join();
        return read_final();
    }

    // The record the worker wrote last.
    MeetingSession read_final() {
        const auto updates = events->payloads(kMeetingUpdatedEvent);
        EXPECT_FALSE(updates.empty());
        auto on_disk = read_meeting_session(dir);
        EXPECT_TRUE(on_disk) << on_disk.error();
        return on_disk.value_or(MeetingSession{});
    }

    bool exists(const char* name) const { return std::filesystem::exists(dir / name); }

    wim_dax::test::TempHome home;
    std::string id = random::uuid_v4();
    std::filesystem::path dir = meetings_root_dir().value() / id;
    MeetingSession session = wim_dax::test::sample_meeting_session(id, "starting");
    std::shared_ptr<wim_dax::test::FakeMeetingBridge> bridge =
        std::make_shared<wim_dax::test::FakeMeetingBridge>();
    std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<ActiveMeeting> meeting = std::make_shared<ActiveMeeting>();
    std::atomic<int> tray_refreshes{0};
    std::function<void()> at_status;  // runs inside each status call
    std::atomic<std::size_t> reads_at_status{0};
    std::atomic<std::size_t> reads_at_space{0};
    std::thread worker;

private:
    int handle_ = 0;
};

}  // namespace wim_dax::meeting_capture::test
