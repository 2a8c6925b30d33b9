/*
 * Runs the recovery of interrupted meetings over folders planted in a temporary home and reads the
 * disk back afterwards. A partial track still carrying its streaming header should come out with
 * its real sizes and its final name, and the meeting's record should turn to "interrupted" with
 * frames and duration worked out from the audio bytes. Audio that cannot be repaired, folders that
 * are no meetings and records that cannot be read have to stay as they were. The tests plant their
 * files first, then call the fixture's recover(), which also checks that the manager's recovering
 * flag is down again.
 */
#include "app/meetings/meeting_recovery.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/meetings/partial_track.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_manager.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using test::read_file;
using test::write_file;

using nlohmann::json;
namespace fs = std::filesystem;

// A lower-case UUID, the form of folder name that recovery accepts; the same id in capitals is
// skipped in a test below.
constexpr const char* kMeetingId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The header comes from the same function the program uses, turned into a string so that it can be
// joined to samples and compared with file contents.
std::string header_bytes(std::uint32_t placeholder) {
    const auto header = partial_track_header(placeholder);
    return std::string(header.begin(), header.end());
}

// A header as the recorder writes it while streaming: placeholder sizes.
std::string streaming_track(std::size_t data_bytes) {
    // The largest data size that still fits: the RIFF size is 36 more than the data size, so it
    // comes to exactly 0xFFFFFFFF and does not wrap.
    std::string bytes = header_bytes(0xFFFFFFFF - 36);
    for (std::size_t i = 0; i < data_bytes; ++i) {
        // The pattern runs 0, 7, 14 and so on and repeats only after 256 bytes, so samples that
        // were shifted or lost show up in a comparison.
        bytes += static_cast<char>(i * 7);
    }
    return bytes;
}

// Reads a little-endian number as WAV headers store it: 32,000 lies there as 00 7D 00 00, and 0x7D
// << 8 gives it back. The caller must leave four bytes from `at` on.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set
        // all the higher bits.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

using meeting_capture::kRecoveredMeetingMessage;
using meeting_capture::MeetingCaptureManager;

// A complete record with one key of an older layout.
json session_record(std::string_view state, std::uint64_t duration_ms = 0) {
    auto session = test::sample_meeting_session(kMeetingId, state);
    session.duration_ms = duration_ms;
    // 0.25 has an exact binary form, so it can be compared for equality after its trip through
    // JSON.
    session.system.peak = 0.25F;
    json record = json::parse(meeting_capture::to_json(session).dump());
    // The older key: a record that recovery rewrites must no longer have it.
    record["started_at_ms"] = 1767225600000;
    return record;
}

// The members are built in the order they are declared, so the temporary home exists before the
// app is created, and it is the last to be destroyed.
class MeetingRecovery : public testing::Test {
protected:
    MeetingRecovery() : app_(shell::App::create({})) { app_->manage(manager_); }
    // The app state lets go of the manager here, while the home and the log capture are still
    // alive.
    ~MeetingRecovery() override { app_->state().clear(); }

    fs::path meetings() const { return home_.data_dir() / "com.tavrolin.wimdax" / "meetings"; }

    // Creates the meetings folder too when it is missing. A second call with the same id
    // overwrites the record but leaves other files in the folder, so tests that loop clear the
    // root first.
    fs::path add_meeting(const json& session, std::string_view id = kMeetingId) {
        const auto dir = meetings() / std::string(id);
        fs::create_directories(dir);
        write_file(dir / "session.json", session.dump());
        return dir;
    }

    json session_of(const fs::path& dir) const {
        return json::parse(read_file(dir / "session.json"));
    }

    void recover() {
        recover_interrupted_meetings(app_);
        EXPECT_FALSE(manager_->recovering.load()) << "cleared after every run";
    }

    test::TempHome home_;
    test::LogCapture logs_;
    std::shared_ptr<MeetingCaptureManager> manager_ = std::make_shared<MeetingCaptureManager>();
    shell::AppHandle app_;
};

TEST_F(MeetingRecovery, PartialTracksBecomeValidWavFiles) {
    // Samples take two bytes, so an odd last byte is dropped: 1,001 data bytes keep 1,000, which
    // is 500 frames and, at 16 kHz, 31 ms after rounding down. 32,000 bytes make 16,000 frames, or
    // 1,000 ms.
    const struct {
        const char* name;
        std::size_t data_bytes;
        std::uint32_t kept_bytes;
    } cases[] = {
        {"header only", 0, 0},
        {"whole samples", 32'000, 32'000},
        {"a half-written last sample", 1'001, 1'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one meeting id; a microphone.wav left by the case before would keep the
        // next track from getting its final name.
        fs::remove_all(meetings());
        const auto dir = add_meeting(session_record("recording"));
        write_file(dir / "microphone.partial.wav", streaming_track(c.data_bytes));
        recover();

        EXPECT_FALSE(fs::exists(dir / "microphone.partial.wav"));
        const std::string wav = read_file(dir / "microphone.wav");
        ASSERT_EQ(wav.size(), 44u + c.kept_bytes);
        // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus
        // the data.
        EXPECT_EQ(u32_at(wav, 4), 36 + c.kept_bytes);
        EXPECT_EQ(u32_at(wav, 40), c.kept_bytes);
        EXPECT_EQ(wav.substr(0, 44), header_bytes(c.kept_bytes));
        EXPECT_EQ(wav.substr(44), streaming_track(c.data_bytes).substr(44, c.kept_bytes))
            << "the samples are untouched";

        const json session = session_of(dir);
        EXPECT_EQ(session["state"], "interrupted");
        EXPECT_EQ(session["error"], std::string(kRecoveredMeetingMessage));
        EXPECT_EQ(session["microphone"]["frames"], c.kept_bytes / 2);
        EXPECT_EQ(session["duration_ms"], c.kept_bytes / 2 * 1000 / 16000);
        // The system track had no partial file, so its values must survive the rewriting of the
        // record.
        EXPECT_EQ(session["system"]["peak"], 0.25);
        EXPECT_EQ(session["title"], "Weekly planning");
        const auto text = read_file(dir / "session.json");
        EXPECT_EQ(text, meeting_capture::meeting_session_text(
                            *meeting_capture::read_meeting_session(dir)))
            << "written in the record's own layout, without the older key";
    }
    // The checks above compare with the constant itself and would follow any new wording; the
    // length pins it.
    EXPECT_EQ(std::string(kRecoveredMeetingMessage).size(), 104u);
}

TEST_F(MeetingRecovery, TracksThatCannotBeRepairedStayForInspection) {
    // Each track is spoiled in one place. Byte 22 holds the channel count, and bytes 24 and 25 the
    // low half of the sample rate, low byte first: 44 AC is 0xAC44, or 44,100.
    auto stereo = streaming_track(100);
    stereo[22] = 2;
    auto cd_rate = streaming_track(100);
    cd_rate[24] = static_cast<char>(0x44);
    cd_rate[25] = static_cast<char>(0xAC);
    auto not_riff = streaming_track(100);
    not_riff[0] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"two channels", stereo, "Unrecognized partial meeting WAV header."},
        {"44100 Hz", cd_rate, "Unrecognized partial meeting WAV header."},
        {"not RIFF", not_riff, "Unrecognized partial meeting WAV header."},
        {"shorter than the header", streaming_track(0).substr(0, 43),
         "Invalid partial meeting recording."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(meetings());
        const auto dir = add_meeting(session_record("stopping"));
        write_file(dir / "system.partial.wav", c.bytes);
        // A sound track beside the spoiled one: its 64 bytes must still become 32 frames.
        write_file(dir / "microphone.partial.wav", streaming_track(64));
        recover();
        EXPECT_EQ(read_file(dir / "system.partial.wav"), c.bytes) << "left as it was";
        EXPECT_FALSE(fs::exists(dir / "system.wav"));
        EXPECT_TRUE(fs::exists(dir / "microphone.wav")) << "the other track is still repaired";
        const json session = session_of(dir);
        EXPECT_EQ(session["state"], "interrupted");
        // When a track has to stay behind, the reason takes the place of the usual recovery
        // message.
        EXPECT_EQ(session["error"], std::string("Partial audio needs inspection: ") + c.reason);
        EXPECT_EQ(session["system"]["frames"], 0);
        EXPECT_EQ(session["microphone"]["frames"], 32);
    }
}

TEST_F(MeetingRecovery, OversizedOrLinkedPartialTracksAreRefused) {
    const auto dir = add_meeting(session_record("recording"));
    {
        // Eight hours and one byte; sparse, so the test writes almost nothing.
        std::ofstream(dir / "microphone.partial.wav") << header_bytes(0);
        // The temporary stream above closes at the end of its statement, so the header is on disk
        // before the file is stretched to one byte past the limit.
        fs::resize_file(dir / "microphone.partial.wav", kMaxPartialTrackBytes + 1);
    }
    write_file(home_.root() / "elsewhere.wav", streaming_track(10));
    // The link leads to a track that could be repaired, so being a link is the one reason to
    // refuse it.
    fs::create_symlink(home_.root() / "elsewhere.wav", dir / "system.partial.wav");
    recover();
    const json session = session_of(dir);
    // Both tracks are refused for the same reason, and the record gives it once.
    EXPECT_EQ(session["error"],
              "Partial audio needs inspection: Invalid partial meeting recording.");
    EXPECT_EQ(fs::file_size(dir / "microphone.partial.wav"), kMaxPartialTrackBytes + 1);
    EXPECT_TRUE(fs::is_symlink(dir / "system.partial.wav"));
    EXPECT_EQ(read_file(home_.root() / "elsewhere.wav"), streaming_track(10)) << "never written";
}

TEST_F(MeetingRecovery, AnExistingFinishedTrackIsKept) {
    const auto dir = add_meeting(session_record("transcribing", 90'000));
    // 3,201 bytes keep 3,200, which is 1,600 frames or 100 ms, far below the 90,000 ms already in
    // the record; the longer figure has to win.
    write_file(dir / "system.partial.wav", streaming_track(3'201));
    // Not even a WAV file: a finished track is kept because it exists, whatever it holds.
    write_file(dir / "system.wav", "finished earlier");
    recover();
    EXPECT_EQ(read_file(dir / "system.wav"), "finished earlier");
    const std::string repaired = read_file(dir / "system.partial.wav");
    EXPECT_EQ(repaired.size(), 44u + 3'200) << "repaired in place, not renamed";
    EXPECT_EQ(u32_at(repaired, 40), 3'200u);
    const json session = session_of(dir);
    EXPECT_EQ(session["system"]["frames"], 1'600);
    EXPECT_EQ(session["duration_ms"], 90'000) << "a longer duration is kept";
}

TEST_F(MeetingRecovery, SessionsAreMarkedOnlyWhenInterrupted) {
    // No partial track at all: the unfinished state by itself is enough to have the meeting
    // marked.
    const auto summarizing = add_meeting(session_record("summarizing", 5), kMeetingId);
    const std::string finished_id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    const auto finished = add_meeting(session_record("completed"), finished_id);
    const std::string finished_before = read_file(finished / "session.json");
    recover();

    json session = session_of(summarizing);
    EXPECT_EQ(session["state"], "interrupted");
    EXPECT_EQ(session["error"], std::string(kRecoveredMeetingMessage));
    EXPECT_EQ(session["duration_ms"], 5);
    EXPECT_EQ(read_file(finished / "session.json"), finished_before) << "untouched";

    const std::string once_recovered = read_file(summarizing / "session.json");
    recover();
    EXPECT_EQ(read_file(summarizing / "session.json"), once_recovered)
        << "an interrupted meeting without partial tracks is left alone next time";
}

TEST_F(MeetingRecovery, FoldersThatAreNoMeetingsAreSkippedSilently) {
    const auto valid = add_meeting(session_record("recording"));
    // Capitals in the name, a name that is no UUID, a link with a valid name and a record cut
    // short: four ways not to count as a meeting, next to one that does.
    const auto upper =
        add_meeting(session_record("recording"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    const auto other = add_meeting(session_record("recording"), "deleted");
    fs::create_directory_symlink(valid, meetings() / "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    const auto unreadable =
        add_meeting(session_record("recording"), "a3bb189e-8bf9-3888-9912-ace4e6543002");
    write_file(unreadable / "session.json", "{\"state\": ");
    recover();
    EXPECT_EQ(session_of(valid)["state"], "interrupted");
    EXPECT_EQ(session_of(upper)["state"], "recording");
    EXPECT_EQ(session_of(other)["state"], "recording");
    // Skipping is silent: not one log record for the whole run.
    EXPECT_TRUE(logs_.records().empty());
}

TEST_F(MeetingRecovery, AnUnusableRootNeedsAttention) {
    // Only the parent is created as a folder, so the meetings path itself can be a plain file that
    // cannot be listed.
    fs::create_directories(meetings().parent_path());
    write_file(meetings(), "a file where the folder belongs");
    recover();
    EXPECT_EQ(logs_.count(log::Level::Warn, "Meeting recovery needs attention: "), 1u);
}

TEST_F(MeetingRecovery, AMeetingWhoseRecordCannotBeReadIsLeftAsItIs) {
    const auto dir = meetings() / kMeetingId;
    fs::create_directories(dir);
    // Puts a second "state" in front by hand: substr(1) drops the record's opening brace, and the
    // new text supplies one together with the extra key.
    const std::string repeated =
        "{\"state\":\"recording\"," + session_record("recording").dump().substr(1);
    write_file(dir / "session.json", repeated);
    // This track could be repaired on its own, but with an unreadable record it must not be
    // touched or renamed.
    write_file(dir / "system.partial.wav", streaming_track(320));
    recover();
    EXPECT_EQ(read_file(dir / "session.json"), repeated);
    EXPECT_EQ(read_file(dir / "system.partial.wav"), streaming_track(320));
    EXPECT_FALSE(fs::exists(dir / "system.wav"));
}

}  // namespace
}  // namespace wim_dax::app
