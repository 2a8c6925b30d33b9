/*
 * Checks the meeting commands for listing, reading, stopping, cancelling, revealing and asking for
 * capabilities. Most tests write session folders below the meetings root and then change single
 * files, because the commands read the disk again on each call. Stopping and cancelling are tested
 * against state placed directly in the manager, and capabilities against answers scripted in the
 * bridge. Error texts are part of what is checked, since they tell which rule refused a request.
 */
#include <gtest/gtest.h>

#include "commands/meetings/meeting_commands_fixture.h"
#include "meeting_capture/meeting_json.h"
#include "support/file_bytes.h"

namespace wim_dax::commands::meetings::test {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::sample_meeting_session;
using wim_dax::test::write_file;

// The ids are written in lower case with dashes, the form in which a folder name counts as a
// meeting.
constexpr const char* kA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kC = "a3bb189e-8bf9-4888-9912-ace4e6543002";
// A document that is too large and one that is a link share this message, so the tests below
// change one thing at a time to know which rule refused.
constexpr const char* kRefused =
    "Meeting document is not a regular file or exceeds its safety limit.";

class MeetingCommands : public MeetingCommandsFixture {};

std::vector<std::string> ids_of(const nlohmann::ordered_json& list) {
    std::vector<std::string> ids;
    for (const auto& session : list) {
        ids.push_back(session["id"]);
    }
    return ids;
}

TEST_F(MeetingCommands, ListingShowsReadableMeetingsNewestFirst) {
    // The root is removed so that listing has to cope without it: it answers with an empty list
    // and creates the folder.
    fs::remove_all(root());
    EXPECT_EQ(call("list_meetings").value(), nlohmann::ordered_json::array());
    EXPECT_TRUE(fs::is_directory(root())) << "the root is made";

    // The last number orders the list: the meeting with 9 comes first and the two with 5 are
    // equal. The copies with 99 would lead if their folders counted, but "deleted" is no id and
    // the other is in upper case.
    add_meeting(sample_meeting_session(kA, "recorded", 5));
    add_meeting(sample_meeting_session(kB, "ready", 9));
    add_meeting(sample_meeting_session(kC, "recorded", 5));
    add_meeting(sample_meeting_session(kA, "recorded", 99), "deleted");
    add_meeting(sample_meeting_session(kA, "recorded", 99), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // This folder has a proper id but no session file, and the next one has a session cut off in
    // the middle. Both are skipped and the rest is still listed.
    fs::create_directories(root() / "b1ffc9a0-4e2c-4f1e-9d3a-2b8c1a7e5f60");
    const auto broken = root() / "c2aad1b1-5f3d-4a2f-8e4b-3c9d2b8f6a71";
    fs::create_directories(broken);
    write_file(broken / "session.json", "{\"id\":");

    // Meetings of equal age keep the order in which the folder is iterated. That order is
    // unspecified, so it is read from the same root and not written down as a fixed one.
    std::vector<std::string> equal_in_folder_order;
    for (const auto& entry : fs::directory_iterator(root())) {
        const auto name = entry.path().filename().string();
        if (name == kA || name == kC) {
            equal_in_folder_order.push_back(name);
        }
    }
    const auto listed = call("list_meetings");
    ASSERT_TRUE(listed) << listed.error();
    const std::vector<std::string> expected = {kB, equal_in_folder_order[0],
                                               equal_in_folder_order[1]};
    EXPECT_EQ(ids_of(*listed), expected);
    // The whole entry is compared here; the ids above show only which meetings are listed and in
    // what order.
    EXPECT_EQ((*listed)[0], meeting_capture::to_json(sample_meeting_session(kB, "ready", 9)));
}

TEST_F(MeetingCommands, ReadingFollowsTheReadyFlags) {
    const std::string segment =
        R"({"start_ms":0,"end_ms":1200,"speaker":"Microphone","text":"Hello","extra":1})";
    // One row for each transcript. With no transcript text no file is written, which differs from
    // an empty list: a meeting marked ready then fails, while " [ ]" gives no segments.
    const struct {
        const char* name;
        bool transcript_ready;
        std::optional<std::string> transcript;
        std::string segments_or_error;  // the segments' JSON, or the start of the error
        bool fails;
    } cases[] = {
        {"not ready, file ignored", false, "not json", "[]", false},
        {"ready without a file", true, std::nullopt, "No such file or directory", true},
        {"an empty list", true, " [ ]\n", "[]", false},
        {"object and array forms", true, "[" + segment + R"(,[5,9,"System audio","Hi"]])",
         R"([{"start_ms":0,"end_ms":1200,"speaker":"Microphone","text":"Hello"},)"
         R"({"start_ms":5,"end_ms":9,"speaker":"System audio","text":"Hi"}])",
         false},
        {"no speaker", true, R"([{"start_ms":0,"end_ms":1,"text":"x"}])",
         "missing field `speaker` at line 1 column ", true},
        {"a short array", true, R"([[0,1,"x"]])",
         "invalid length 3, expected struct MeetingSegment with 4 elements", true},
        {"text after the bracket", true, "[] []", "trailing characters at line 1 column ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases reuse the same id, so a transcript from the case before would otherwise still be
        // there for "ready without a file".
        fs::remove_all(root());
        auto session = sample_meeting_session(kA);
        session.transcript_ready = c.transcript_ready;
        const auto dir = add_meeting(session);
        if (c.transcript) {
            write_file(dir / "transcript.json", *c.transcript);
        }
        const auto read = call("read_meeting", {{"id", kA}});
        if (c.fails) {
            ASSERT_FALSE(read);
            // Only the start is compared, because some messages end in a column number that the
            // table leaves out.
            EXPECT_TRUE(read.error().starts_with(c.segments_or_error)) << read.error();
            continue;
        }
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ((*read)["session"], meeting_capture::to_json(session));
        // Compared as parsed JSON. In the case with both forms, the unknown "extra" key is dropped
        // and the array's values are taken in the order start, end, speaker, text.
        EXPECT_EQ((*read)["segments"], nlohmann::ordered_json::parse(c.segments_or_error));
        EXPECT_TRUE((*read)["summary"].is_null());
    }
}

TEST_F(MeetingCommands, DocumentsAreBoundedAndNeverFollowedThroughLinks) {
    auto session = sample_meeting_session(kA);
    session.transcript_ready = true;
    session.summary_ready = true;
    const auto dir = add_meeting(session);
    const auto read = [&] { return call("read_meeting", {{"id", kA}}); };

    // Padding with spaces keeps the text a valid empty list at exactly 32 MiB (33,554,432 bytes).
    // The summary is filled to 1 MiB, so one more byte in either file is over its limit.
    std::string transcript = "[]";
    transcript.resize(33'554'432, ' ');
    write_file(dir / "transcript.json", transcript);
    std::string summary(1'048'576, 's');
    write_file(dir / "summary.md", summary);
    ASSERT_TRUE(read()) << "both exactly at their limits";
    EXPECT_EQ((*read())["summary"], summary);

    write_file(dir / "summary.md", summary + "s");
    EXPECT_EQ(read().error(), kRefused);
    // The summary goes back to a small one, so the next refusal can come only from the transcript,
    // now one byte too long.
    write_file(dir / "summary.md", "# Summary");
    write_file(dir / "transcript.json", transcript + " ");
    EXPECT_EQ(read().error(), kRefused);

    // The link's target is a small, valid list, so only the fact that it is a link can cause the
    // refusal.
    write_file(home.root() / "elsewhere.json", "[]");
    fs::remove(dir / "transcript.json");
    fs::create_symlink(home.root() / "elsewhere.json", dir / "transcript.json");
    EXPECT_EQ(read().error(), kRefused);
    // The link is removed first, because writing to its path would go through it and leave the
    // link in place.
    fs::remove(dir / "transcript.json");
    write_file(dir / "transcript.json", "[]");
    fs::remove(dir / "summary.md");
    fs::create_symlink(home.root() / "elsewhere.json", dir / "summary.md");
    EXPECT_EQ(read().error(), kRefused);

    // The first id fails the check of its form before any file is looked for; the second is well
    // formed but has no folder, so the error comes from the file system.
    EXPECT_EQ(call("read_meeting", {{"id", "deleted"}}).error(), "Invalid meeting identifier.");
    EXPECT_EQ(call("read_meeting", {{"id", kB}}).error(), "No such file or directory");
}

TEST_F(MeetingCommands, StopAndCancelAnswerForTheirOwnMeetingOnly) {
    EXPECT_EQ(call("stop_meeting", {{"id", kA}}).error(), "That meeting is not recording.");
    // The active meeting is put into the manager by hand, so no recording runs and the test alone
    // decides when it is finished.
    auto meeting = std::make_shared<meeting_capture::ActiveMeeting>();
    meeting->id = kA;
    manager->active = meeting;
    EXPECT_EQ(call("stop_meeting", {{"id", kA}}).value(), nullptr);
    EXPECT_EQ(call("stop_meeting", {{"id", kA}}).value(), nullptr) << "again before it finished";
    EXPECT_TRUE(meeting->stop_requested);
    EXPECT_EQ(call("stop_meeting", {{"id", kB}}).error(), "That meeting is not recording.");
    // The meeting is still the manager's active one, but once finished it no longer counts as
    // recording, and its own id is refused as well.
    meeting->finished = true;
    EXPECT_EQ(call("stop_meeting", {{"id", kA}}).error(), "That meeting is not recording.");

    EXPECT_EQ(call("cancel_meeting_analysis", {{"id", kA}}).error(),
              "This meeting has no analysis running.");
    // The guard stands for a running analysis of the first meeting. Cancelling under the other id
    // must not reach it, and under its own id the command only raises the flag that cancelled()
    // reads.
    auto guard = manager->begin_meeting_operation(kA);
    ASSERT_TRUE(guard);
    EXPECT_EQ(call("cancel_meeting_analysis", {{"id", kB}}).error(),
              "This meeting has no analysis running.");
    EXPECT_EQ(call("cancel_meeting_analysis", {{"id", kA}}).value(), nullptr);
    EXPECT_TRUE(guard->cancelled());
    EXPECT_FALSE(call("stop_meeting", {{"identifier", kA}})) << "the argument key is \"id\"";
}

TEST_F(MeetingCommands, RevealingHandsTheOpenerTheCanonicalSessionFile) {
    const auto dir = add_meeting(sample_meeting_session(kA));
    EXPECT_EQ(call("reveal_meeting", {{"id", kA}}).value(), nullptr);
    ASSERT_EQ(opener->revealed.size(), 1u);
    // Compared in canonical form because the temporary home may itself be reached through a link.
    EXPECT_EQ(opener->revealed[0], fs::canonical(dir / "session.json"));
    fs::remove(dir / "session.json");
    EXPECT_EQ(call("reveal_meeting", {{"id", kA}}).error(), "No such file or directory");
    // The missing file is noticed before the opener is asked, so the count stays at the one
    // earlier reveal.
    EXPECT_EQ(opener->revealed.size(), 1u);
}

TEST_F(MeetingCommands, CapabilitiesAndPermissionsGoToTheNativeCapture) {
    // The answers are used up in order: the first call gets none and fails, the second gets the
    // JSON.
    bridge->capability_answers = {
        std::nullopt,
        std::string(R"({"supported":true,"screen_permission":false,"microphone_permission":true,)"
                    R"("applications":[{"id":7,"name":"Talk","bundle_id":"t.talk","x":1}],)"
                    R"("microphones":[]})")};
    EXPECT_EQ(call("get_meeting_capabilities").error(),
              "Native meeting capture returned no response.");
    const auto answer = call("get_meeting_capabilities");
    ASSERT_TRUE(answer) << answer.error();
    // Comparing the dumped text checks the order of the keys too, and shows that the unknown "x"
    // of the application is not passed on.
    EXPECT_EQ(answer->dump(),
              R"({"supported":true,"screen_permission":false,"microphone_permission":true,)"
              R"("applications":[{"id":7,"name":"Talk","bundle_id":"t.talk"}],"microphones":[]})");
    EXPECT_EQ(call("request_meeting_permissions").value(), nullptr);
    // Two capability calls for two commands: the one without an answer was not tried again.
    EXPECT_EQ(bridge->calls(),
              (std::vector<std::string>{"capabilities", "capabilities", "request_permissions"}));
}

}  // namespace
}  // namespace wim_dax::commands::meetings::test
