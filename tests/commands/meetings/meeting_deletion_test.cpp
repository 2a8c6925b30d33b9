/*
 * Deletes saved meetings through the delete_meeting command and checks that a folder is moved to
 * "deleted" under the meetings root, not erased. The fixture tests call remove() and then look at
 * three things: the answer, the files on both sides of the move, and the "meeting-updated" events.
 * A refusal has to leave the folder where it was. The last test builds its own dispatcher, because
 * its event sink must call a second command while the deletion is still running.
 */
#include <gtest/gtest.h>

#include "commands/meetings/meeting_commands_fixture.h"
#include "support/file_bytes.h"

namespace wim_dax::commands::meetings::test {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;
using wim_dax::test::sample_meeting_session;
using wim_dax::test::write_file;

constexpr const char* kA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class MeetingDeletion : public MeetingCommandsFixture {
protected:
    // Confirmation defaults to true, so a test mentions it only when its absence is the point.
    // Success comes back as a JSON null and a refusal as error text.
    platform::CommandResult remove(std::string_view id, bool confirmed = true) {
        return call("delete_meeting", {{"id", id}, {"confirmed", confirmed}});
    }
};

TEST_F(MeetingDeletion, RefusalsComeBeforeAnythingIsTouched) {
    // Both the id and the confirmation are wrong here. Getting the confirmation text shows that it
    // is checked before the id is looked at.
    EXPECT_EQ(remove("not an id", false).error(),
              "Confirm deletion before removing meeting recordings.");
    const auto dir = add_meeting(sample_meeting_session(kA));
    auto other = std::make_shared<meeting_capture::ActiveMeeting>();
    // The active meeting is kB while the deletion asks for kA, so any active meeting blocks
    // deletion, not just the one being deleted.
    other->id = kB;
    manager->active = other;
    EXPECT_EQ(remove(kA).error(),
              "Stop the active meeting and wait for audio to finish saving first.");
    // The meeting stays registered as active, but its finished flag is enough to let the next
    // calls past that refusal.
    other->finished = true;
    // This is kA in upper case. Ids are accepted only in their lower-case form, so one meeting
    // cannot be named by two spellings.
    EXPECT_EQ(remove("0F8FAD5B-D9CB-469F-A165-70867728950E").error(),
              "Invalid meeting identifier.");
    // kB is well formed but has no folder, so the answer is the system's own error text.
    EXPECT_EQ(remove(kB).error(), "No such file or directory");
    // Four refusals have gone by, and the folder of kA is still in place with no event sent.
    EXPECT_TRUE(fs::exists(dir / "session.json"));
    EXPECT_EQ(events->count("meeting-updated"), 0u);
}

TEST_F(MeetingDeletion, AnExistingCopyIsNeverOverwritten) {
    const auto dir = add_meeting(sample_meeting_session(kA));
    const auto copy = root() / "deleted" / kA;
    fs::create_directories(copy);
    // The folder holds no session.json. Its mere presence under the same id is enough to refuse
    // the move.
    write_file(copy / "note.txt", "kept by hand");
    EXPECT_EQ(remove(kA).error(),
              "A recoverable deleted copy already exists; nothing was removed.");
    EXPECT_TRUE(fs::exists(dir / "session.json"));
    EXPECT_EQ(read_file(copy / "note.txt"), "kept by hand");
}

TEST_F(MeetingDeletion, TheFolderMovesWholeAndCanBeDeletedAgainAfterARestore) {
    const auto dir = add_meeting(sample_meeting_session(kA));
    write_file(dir / "system.wav", "system audio");
    write_file(dir / "transcript.md", "# Transcript");
    // Kept for a byte comparison after the move: the "deleted" state appears in the event only and
    // is not written into session.json.
    const std::string session = read_file(dir / "session.json");

    EXPECT_EQ(remove(kA).value(), nullptr);
    const auto copy = root() / "deleted" / kA;
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(read_file(copy / "session.json"), session);
    EXPECT_EQ(read_file(copy / "system.wav"), "system audio");
    EXPECT_EQ(read_file(copy / "transcript.md"), "# Transcript");
    const auto payloads = events->payloads("meeting-updated");
    // Must stop the test on a wrong count, since the next line indexes the first payload.
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], (nlohmann::json{{"id", kA}, {"state", "deleted"}}));
    // The "deleted" folder lies inside the meetings root, so the listing has to skip it to come
    // out empty.
    EXPECT_EQ(call("list_meetings").value(), nlohmann::ordered_json::array());
    // The copy from the first deletion exists now, yet the missing source is what gets reported:
    // the source is looked up before the destination.
    EXPECT_EQ(remove(kA).error(), "No such file or directory") << "it is gone from the root";

    // Moving the folder back also clears its place under "deleted". Without that, the next
    // deletion would be refused because of the existing copy.
    fs::rename(copy, dir);
    EXPECT_EQ(call("list_meetings")->size(), 1u) << "listed again once moved back";
    EXPECT_EQ(remove(kA).value(), nullptr);
    EXPECT_TRUE(fs::exists(copy / "system.wav"));
}

// Cancels the running deletion from inside it, when it announces the move.
class CancellingSink final : public platform::EventSink {
public:
    // Has to be set before the first event, because calling an empty std::function throws.
    std::function<platform::CommandResult()> cancel;
    // Stays empty until an event arrives, which separates "no event came" from "the cancel was
    // refused".
    std::optional<platform::CommandResult> answer;
    // Enters the dispatcher again while delete_meeting has not yet returned. A plain lock held
    // across emit() and needed by the cancel command would hang the test here.
    std::expected<void, std::string> emit(std::string_view,
                                          const nlohmann::ordered_json&) override {
        answer = cancel();
        return {};
    }
};

TEST(MeetingDeletionCancel, CancellingADeletionSucceedsAndTheDeletionCompletes) {
    wim_dax::test::TempHome home;
    auto manager = std::make_shared<meeting_capture::MeetingCaptureManager>();
    manager->recovering = false;
    auto sink = std::make_shared<CancellingSink>();
    auto runtime = std::make_shared<tasks::TaskRuntime>();
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(register_meeting_commands(
        dispatcher, std::make_shared<const MeetingCommandServices>(MeetingCommandServices{
                        .manager = manager,
                        .bridge = std::make_shared<wim_dax::test::FakeMeetingBridge>(),
                        .opener = std::make_shared<RevealRecorder>(),
                        .events = sink,
                        .runtime = runtime})));
    // Captures the dispatcher by reference, so the sink may only be used while this test's
    // dispatcher is alive.
    sink->cancel = [&] {
        return dispatcher.invoke("cancel_meeting_analysis", "main", {{"id", kA}});
    };
    // Written straight to disk, since add_meeting() belongs to the fixture and this test does not
    // use it.
    const auto dir = *meeting_capture::meetings_root_dir() / kA;
    fs::create_directories(dir);
    ASSERT_TRUE(meeting_capture::write_meeting_session(dir, sample_meeting_session(kA)));

    EXPECT_EQ(
        dispatcher.invoke("delete_meeting", "main", {{"id", kA}, {"confirmed", true}}).value(),
        nullptr);
    // The optional must be filled before it is read below.
    ASSERT_TRUE(sink->answer);
    EXPECT_EQ(sink->answer->value(), nullptr) << "the deletion was running";
    // The cancel was accepted but did not undo or stop the move, because the event it reacts to
    // announces the move.
    EXPECT_TRUE(
        fs::exists(*meeting_capture::meetings_root_dir() / "deleted" / kA / "session.json"));
    // A deletion that kept its operation slot after a cancel would make this fail and block later
    // work on the meeting.
    EXPECT_TRUE(manager->begin_meeting_operation(kA)) << "the slot is free again";
}

}  // namespace
}  // namespace wim_dax::commands::meetings::test
