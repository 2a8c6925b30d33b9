#include <sys/stat.h>

#include <barrier>
#include <expected>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_manager.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kBusy =
    "A meeting operation is already running. Wait for it or cancel analysis before starting "
    "another.";
constexpr const char* kRecording =
    "Stop the active meeting and wait for audio to finish saving first.";

// The refusal, or a text saying there was none, so that a wrong success fails cleanly.
template <typename T>
std::string refusal(const std::expected<T, std::string>& result) {
    return result ? std::string("(no refusal)") : result.error();
}

std::shared_ptr<MeetingCaptureManager> ready_manager() {
    auto manager = std::make_shared<MeetingCaptureManager>();
    manager->recovering = false;
    return manager;
}

std::shared_ptr<ActiveMeeting> recording(MeetingCaptureManager& manager, std::string id) {
    auto meeting = std::make_shared<ActiveMeeting>();
    meeting->id = std::move(id);
    std::lock_guard lock(manager.active_mutex);
    manager.active = meeting;
    return meeting;
}

TEST(MeetingManager, IdentifiersResolveOnlyInTheirCanonicalForm) {
    test::TempHome home;
    const auto root = meetings_root_dir();
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(*root, home.data_dir() / "com.tavrolin.wimdax" / "meetings");
    EXPECT_TRUE(fs::is_directory(*root));

    for (const char* id :
         {"0F8FAD5B-D9CB-469F-A165-70867728950E", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
          "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5bd9cb469fa16570867728950e",
          "deleted", "", "../x", "0f8fad5b-d9cb-469f-a165-70867728950g"}) {
        EXPECT_EQ(resolve_meeting_dir(id).error(), "Invalid meeting identifier.") << id;
    }
    EXPECT_EQ(resolve_meeting_dir(kId).error(), "No such file or directory");
    fs::create_directories(home.root() / "real");
    fs::create_directory_symlink(home.root() / "real", *root / kId);
    EXPECT_EQ(resolve_meeting_dir(kId).error(), "Meeting directories cannot be symbolic links.");
    fs::remove(*root / kId);
    test::write_file(*root / kId, "a file");
    EXPECT_EQ(resolve_meeting_dir(kId).value(), *root / kId) << "a regular file is accepted";
}

TEST(MeetingManager, TheRootFollowsThePlatformDataFolder) {
    test::TempHome home;
    home.set_env("XDG_DATA_HOME", (home.root() / "xdg").string());
    EXPECT_EQ(meetings_root_dir().value(),
              home.root() / "xdg" / "com.tavrolin.wimdax" / "meetings");
}

TEST(MeetingManager, OperationsWaitForRecoveryAndRecordings) {
    auto manager = std::make_shared<MeetingCaptureManager>();
    EXPECT_EQ(refusal(manager->begin_meeting_operation(kId)),
              "Meeting recovery is still running. Try again shortly.");
    manager->recovering = false;

    const auto other = recording(*manager, "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_EQ(refusal(manager->begin_meeting_operation(kId)), kRecording);
    other->stop_requested = true;
    EXPECT_EQ(refusal(manager->begin_meeting_operation(kId)), kRecording) << "still saving";
    other->finished = true;
    auto guard = manager->begin_meeting_operation(kId);
    ASSERT_TRUE(guard) << "a finished recording counts as none";
    EXPECT_EQ(refusal(manager->begin_meeting_operation("7c9e6679-7425-40de-944b-e07fc1f90ae7")),
              kBusy);
}

TEST(MeetingManager, OfConcurrentBeginsExactlyOneWins) {
    auto manager = ready_manager();
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<std::optional<MeetingOperationGuard>> guards(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto guard = manager->begin_meeting_operation(kId);
            if (guard) {
                guards[i].emplace(std::move(*guard));
            } else {
                errors[i] = guard.error();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::ranges::count_if(guards, [](const auto& g) { return g.has_value(); }), 1);
    EXPECT_EQ(std::ranges::count(errors, std::string(kBusy)), kThreads - 1);
}

TEST(MeetingManager, TheSlotIsFreedOnEveryPath) {
    auto manager = ready_manager();
    const auto run = [&](int outcome) -> std::expected<void, std::string> {
        auto guard = manager->begin_meeting_operation(kId);
        if (!guard) {
            return std::unexpected(guard.error());
        }
        if (outcome == 1) {
            return std::unexpected(std::string("failed"));
        }
        if (outcome == 2) {
            throw std::runtime_error("thrown");
        }
        return {};
    };
    EXPECT_TRUE(run(0));
    EXPECT_EQ(run(1).error(), "failed");
    EXPECT_THROW((void)run(2), std::runtime_error);
    EXPECT_TRUE(run(0)) << "free again after the exception";
    std::lock_guard lock(manager->operations_mutex);
    EXPECT_TRUE(manager->operations.empty());
}

TEST(MeetingManager, StopAndCancelFollowTheFlags) {
    auto manager = ready_manager();
    EXPECT_FALSE(manager->request_stop()) << "nothing records";
    EXPECT_FALSE(manager->is_recording());
    const auto meeting = recording(*manager, kId);
    EXPECT_TRUE(manager->is_recording());
    EXPECT_TRUE(manager->request_stop());
    EXPECT_TRUE(manager->request_stop()) << "again before the audio is saved";
    EXPECT_TRUE(meeting->stop_requested);
    EXPECT_TRUE(manager->is_recording()) << "asked to stop, still saving";
    EXPECT_TRUE(manager->stop_meeting(kId));
    EXPECT_EQ(refusal(manager->stop_meeting("7c9e6679-7425-40de-944b-e07fc1f90ae7")),
              "That meeting is not recording.");
    meeting->finished = true;
    EXPECT_FALSE(manager->request_stop());
    EXPECT_FALSE(manager->is_recording());
    EXPECT_EQ(refusal(manager->stop_meeting(kId)), "That meeting is not recording.");

    EXPECT_EQ(refusal(manager->cancel_operation(kId)), "This meeting has no analysis running.");
    auto guard = manager->begin_meeting_operation(kId);
    ASSERT_TRUE(guard);
    EXPECT_EQ(refusal(manager->cancel_operation("7c9e6679-7425-40de-944b-e07fc1f90ae7")),
              "This meeting has no analysis running.");
    EXPECT_FALSE(guard->cancelled());
    EXPECT_TRUE(manager->cancel_operation(kId));
    EXPECT_TRUE(guard->cancelled());
}

TEST(MeetingManager, WithoutARegisteredManagerNothingRecords) {
    auto app = shell::App::create({});
    EXPECT_FALSE(request_meeting_stop(*app));
    EXPECT_FALSE(is_meeting_recording(*app));
    auto manager = ready_manager();
    app->manage(manager);
    recording(*manager, kId);
    EXPECT_TRUE(is_meeting_recording(*app));
    EXPECT_TRUE(request_meeting_stop(*app));
    app->state().clear();
}

}  // namespace
}  // namespace wim_dax::meeting_capture
