/*
 * Builds one set of meeting services for each test and registers the meeting commands with it. The
 * fixture and the commands share the manager, bridge, opener and event recorder through shared
 * pointers, so a test can prepare their state, invoke a command by name and inspect the same
 * objects afterwards. Meetings are put on disk with add_meeting(), below a root that lies in the
 * temporary home.
 */
#pragma once

// The meeting commands through a real dispatcher over a temporary home, a real task runtime, the
// scripted native capture, an opener that records what it is asked to reveal and the event
// recorder.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/meetings/meeting_commands.h"
#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/event_recorder.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::commands::meetings::test {

// Only reveal_path() records its argument; the two open calls succeed without doing anything.
class RevealRecorder final : public opener::Opener {
public:
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }
    std::expected<void, std::string> open_path(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override {
        // Keeps additions whole when reveals come from more than one thread. A test that reads the
        // list without the lock has to do so after its command has returned.
        std::lock_guard lock(mutex);
        revealed.push_back(path);
        return {};
    }
    std::mutex mutex;
    std::vector<std::filesystem::path> revealed;
};

class MeetingCommandsFixture : public testing::Test {
protected:
    MeetingCommandsFixture() {
        // Set before the commands are registered, so that each test starts with a manager that is
        // not in recovery.
        manager->recovering = false;
        auto services = std::make_shared<const MeetingCommandServices>(MeetingCommandServices{
            .manager = manager,
            .bridge = bridge,
            .opener = opener,
            .events = events,
            .runtime = runtime,
            .recording = {.bridge = bridge,
                          .events = events,
                          .clock = audio_toolkit::recording::steady_monotonic_clock(),
                          .refresh_tray = [count = tray_refresh_count] { ++*count; }}});
        EXPECT_TRUE(register_meeting_commands(dispatcher, services));
    }

    // Called without arguments, the parameter is a null value; it is sent as an empty object, so
    // commands that take no arguments still receive an object.
    platform::CommandResult call(std::string_view name, nlohmann::json arguments = {}) {
        return dispatcher.invoke(name, "main",
                                 arguments.is_null() ? nlohmann::json::object() : arguments);
    }

    std::filesystem::path root() const { return *meeting_capture::meetings_root_dir(); }

    // The folder is named after the session's id unless another name is given, which makes a
    // meeting whose folder and id disagree. The returned path is where tests add transcripts and
    // summaries.
    std::filesystem::path add_meeting(const meeting_capture::MeetingSession& session,
                                      std::string folder = "") {
        const auto dir = root() / (folder.empty() ? session.id : folder);
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(meeting_capture::write_meeting_session(dir, session));
        return dir;
    }

    // Declared first, so it is created before the other members and destroyed after them.
    wim_dax::test::TempHome home;
    std::shared_ptr<meeting_capture::MeetingCaptureManager> manager =
        std::make_shared<meeting_capture::MeetingCaptureManager>();
    std::shared_ptr<wim_dax::test::FakeMeetingBridge> bridge =
        std::make_shared<wim_dax::test::FakeMeetingBridge>();
    std::shared_ptr<RevealRecorder> opener = std::make_shared<RevealRecorder>();
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    // Shared with the detached meeting worker, whose last tray refresh can come after the
    // manager reports the recording over, and so after the test has ended.
    std::shared_ptr<std::atomic<int>> tray_refresh_count = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& tray_refreshes = *tray_refresh_count;
    platform::CommandDispatcher dispatcher;
};

}  // namespace wim_dax::commands::meetings::test
