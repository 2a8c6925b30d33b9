/*
 * Checks how a meeting record is written to and read from "session.json", and how the file helpers
 * beneath it behave. full_record() and kGolden are the same record as a value and as text, and
 * many tests go from one to the other or change one spot of the text with replaced() and read the
 * result. The text goes through a real file in a temporary home, so the limits on size and file
 * type apply as well as the parsing. The last two tests use the helpers directly, for replacing a
 * file as a whole and for reading a document within a limit.
 */
#include <sys/stat.h>

#include <regex>

#include <gtest/gtest.h>

#include "meeting_capture/meeting_files.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_session_store.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The same identifier stands in kGolden as plain text, so the two have to be changed together.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Fields not set here come from the sample record. Any change to a value, here or in the sample,
// needs the same change in kGolden.
MeetingSession full_record() {
    MeetingSession s = test::sample_meeting_session(kId);
    s.title = "R\xc3\xa9union \xe4\xbc\x9a\xe8\xad\xb0";
    s.created_at = 1767225600000;
    s.error = std::string("tab\there\x01");
    s.system_source = "Zoom";
    s.system_process_id = 4242;
    s.microphone_id = "mic-1";
    s.duration_ms = 90000;
    s.dropped_buffers = 2;
    s.system = {.frames = 10,
                .received_frames = 8,
                .inserted_silence_frames = 2,
                .overlap_frames = 0,
                .first_timestamp_us = -400000,
                .source_sample_rates = {48000, 44100},
                .source_channel_counts = {2, 1},
                .peak = 0.5F};
    // Small enough to be written with an exponent, which kGolden shows as 1e-7.
    s.microphone.peak = 1e-7F;
    return s;
}

// Byte for byte what "session.json" holds for full_record().
constexpr std::string_view kGolden = R"({
  "id": "0f8fad5b-d9cb-469f-a165-70867728950e",
  "title": "Réunion 会議",
  "created_at": 1767225600000,
  "state": "recorded",
  "error": "tab\there\u0001",
  "system_source": "Zoom",
  "system_process_id": 4242,
  "microphone_id": "mic-1",
  "include_microphone": true,
  "sample_rate": 16000,
  "duration_ms": 90000,
  "dropped_buffers": 2,
  "system": {
    "frames": 10,
    "received_frames": 8,
    "inserted_silence_frames": 2,
    "overlap_frames": 0,
    "first_timestamp_us": -400000,
    "source_sample_rates": [
      48000,
      44100
    ],
    "source_channel_counts": [
      2,
      1
    ],
    "peak": 0.5
  },
  "microphone": {
    "frames": 0,
    "received_frames": 0,
    "inserted_silence_frames": 0,
    "overlap_frames": 0,
    "first_timestamp_us": null,
    "source_sample_rates": [],
    "source_channel_counts": [],
    "peak": 1e-7
  },
  "transcript_ready": false,
  "summary_ready": false,
  "analysis_error": null,
  "backend": "ScreenCaptureKit separate audio/microphone outputs"
})";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

class SessionRecord : public testing::Test {
protected:
    SessionRecord() { fs::create_directories(dir_); }

    // Writes the text directly and not through write_meeting_session(), so that texts the writer
    // would not produce can reach the reader.
    std::expected<MeetingSession, std::string> read_text(std::string_view text) {
        write_file(dir_ / "session.json", std::string(text));
        return read_meeting_session(dir_);
    }

    // Has to stay above dir_, which is initialised from it.
    test::TempHome home_;
    fs::path dir_ = home_.root() / "meeting";
};

TEST_F(SessionRecord, AFullRecordIsWrittenAsTheGoldenTextAndReadsBackEqual) {
    ASSERT_TRUE(write_meeting_session(dir_, full_record()));
    EXPECT_EQ(read_file(dir_ / "session.json"), kGolden);
    EXPECT_EQ(read_meeting_session(dir_).value(), full_record());
    struct stat status {};
    ASSERT_EQ(::stat((dir_ / "session.json").c_str(), &status), 0);
    // The file must be readable and writable for its owner and closed to everyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The peak is a float and must be shortened as one: 0.85F widened to a double would be written as
// 0.8500000238418579. The short form must still read back as exactly the same float.
TEST_F(SessionRecord, PeakIsWrittenInItsShortestForm) {
    const struct {
        float peak;
        const char* line;
    } cases[] = {{0.0F, "\"peak\": 0.0"},
                 {0.5F, "\"peak\": 0.5"},
                 {1e-7F, "\"peak\": 1e-7"},
                 {1.0F, "\"peak\": 1.0"},
                 {0.85F, "\"peak\": 0.85"}};
    for (const auto& c : cases) {
        MeetingSession s = full_record();
        s.system.peak = c.peak;
        const std::string text = meeting_session_text(s);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.line;
        EXPECT_EQ(parse_meeting_session(text)->system.peak, c.peak);
    }
}

TEST_F(SessionRecord, OnlyRegularFilesWithinTheLimitAreRead) {
    std::string at_limit(kGolden);
    // Spaces after the closing brace keep the text valid, so the size alone decides. One more
    // space makes 65,537 bytes and is refused.
    at_limit.append(kSessionLimitBytes - at_limit.size(), ' ');
    EXPECT_TRUE(read_text(at_limit)) << "exactly 65,536 bytes";
    EXPECT_EQ(read_text(at_limit + " ").error(), "Meeting metadata is too large.");

    fs::remove(dir_ / "session.json");
    EXPECT_EQ(read_meeting_session(dir_).error(), "No such file or directory");
    write_file(home_.root() / "elsewhere.json", std::string(kGolden));
    fs::create_symlink(home_.root() / "elsewhere.json", dir_ / "session.json");
    // The link leads to a valid record of normal size and is refused all the same. Links and
    // directories share the message for size, while a missing file has its own.
    EXPECT_EQ(read_meeting_session(dir_).error(), "Meeting metadata is too large.");
    fs::remove(dir_ / "session.json");
    fs::create_directory(dir_ / "session.json");
    EXPECT_EQ(read_meeting_session(dir_).error(), "Meeting metadata is too large.");
}

TEST_F(SessionRecord, TextsThatAreNoRecordAreRefusedWithTheirPlace) {
    const std::string golden(kGolden);
    // A number of the wrong kind is an "invalid type", even 16000.0 with its empty fraction. One
    // of the right kind but out of range is an "invalid value": -1 for the rate, or 2,147,483,648,
    // one above the largest 32-bit signed integer.
    const struct {
        const char* name;
        std::string text;
        const char* message;  // the start of the error
    } cases[] = {
        {"no backend",
         replaced(golden,
                  ",\n  \"backend\": \"ScreenCaptureKit separate audio/microphone outputs\"", ""),
         "missing field `backend` at line "},
        {"a repeated key", replaced(golden, "{\n", "{\n  \"state\": \"ready\",\n"),
         "duplicate field `state` at line "},
        {"text after the brace", golden + " x", "trailing characters at line "},
        {"rate with a fraction", replaced(golden, "16000,", "16000.0,"), "invalid type"},
        {"negative rate", replaced(golden, "16000,", "-1,"), "invalid value"},
        {"process id above i32", replaced(golden, "4242", "2147483648"), "invalid value"},
        {"duration with a fraction", replaced(golden, "90000,", "5.0,"), "invalid type"},
        {"null for a required text", replaced(golden, "\"Zoom\"", "null"), "invalid type"},
    };
    // Whatever the reason, the message has to end with the line and the column.
    const std::regex place(".* at line [0-9]+ column [0-9]+$");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_text(c.text);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().starts_with(c.message)) << read.error();
        EXPECT_TRUE(std::regex_match(read.error(), place)) << read.error();
    }
}

TEST_F(SessionRecord, LenientPlacesReadAsTheyShould) {
    const std::string golden(kGolden);
    EXPECT_EQ(read_text(golden + "\n").value(), full_record()) << "a final line feed is fine";
    // A whole number is accepted for the peak, although a fraction is refused for the whole-number
    // fields.
    EXPECT_EQ(read_text(replaced(golden, "\"peak\": 0.5", "\"peak\": 1"))->system.peak, 1.0F);

    // For an optional field, null and a missing key mean the same, so both records must be equal.
    const auto null_error = read_text(replaced(golden, "\"tab\\there\\u0001\"", "null"));
    const auto no_error = read_text(replaced(golden, "  \"error\": \"tab\\there\\u0001\",\n", ""));
    ASSERT_TRUE(null_error && no_error);
    EXPECT_FALSE(null_error->error);
    EXPECT_EQ(*null_error, *no_error);

    // An unknown key is skipped along with everything nested in it. It isn't kept, so the next
    // write drops it.
    const auto unknown =
        read_text(replaced(golden, "{\n", "{\n  \"legacy\": {\"nested\": [1, {\"a\": null}]},\n"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, full_record());
    ASSERT_TRUE(write_meeting_session(dir_, *unknown));
    EXPECT_EQ(read_file(dir_ / "session.json"), kGolden) << "the unknown key is gone";
}

// A record may also be an array of its values without keys. Position alone then says which value
// is which, so they are collected in the order in which the record is written.
TEST_F(SessionRecord, TheArrayFormNeedsEveryValue) {
    std::vector<std::string> values;
    const auto record = to_json(full_record());
    for (const auto& [key, value] : record.items()) {
        values.push_back(value.dump());
    }
    ASSERT_EQ(values.size(), 18u);
    // Takes the first count values, of which there are 18, and puts extra just before the closing
    // bracket.
    const auto array_of = [&](std::size_t count, std::string extra = "") {
        std::string text = "[";
        for (std::size_t i = 0; i < count; ++i) {
            text += (i ? "," : "") + values[i];
        }
        return text + extra + "]";
    };
    EXPECT_EQ(read_text(array_of(18)).value(), full_record());
    EXPECT_TRUE(
        read_text(array_of(17))
            .error()
            .starts_with(
                "invalid length 17, expected struct MeetingSession with 18 elements at line "));
    // A value too many isn't reported as a wrong length: reading stops after the 18th, and the
    // rest counts as trailing characters.
    EXPECT_TRUE(read_text(array_of(18, ",1")).error().starts_with("trailing characters at line "));
}

TEST_F(SessionRecord, AnnouncingASessionSendsItWhole) {
    test::EventRecorder events;
    emit_meeting_updated(events, full_record());
    const auto payloads = events.payloads(kMeetingUpdatedEvent);
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0]["id"], kId);
    EXPECT_EQ(payloads[0]["state"], "recorded");
    // Both sides are compared as parsed JSON, so spacing and the order of keys play no part.
    EXPECT_EQ(payloads[0]["session"], nlohmann::json::parse(kGolden));
}

TEST(SessionRecordFiles, AtomicWritesReplaceWholeOrLeaveNothing) {
    test::TempHome home;
    const auto folder = home.root() / "m";
    fs::create_directories(folder);

    // The folder isn't created on demand. The path in the error shows that the new content first
    // goes to a temporary file next to the target, named ".tmp" and six more characters.
    const auto missing = write_file_atomically(home.root() / "gone" / "session.json", "x");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(std::regex_match(
        missing.error(),
        std::regex("No such file or directory at path \".*/gone/\\.tmp[A-Za-z0-9]{6}\"")))
        << missing.error();
    EXPECT_FALSE(fs::exists(home.root() / "gone"));

    EXPECT_EQ(write_file_atomically("", "x").error(), "Missing parent directory");
    EXPECT_EQ(write_file_atomically("/", "x").error(), "Missing parent directory");

    // A file can't be renamed over a directory, so this write fails at its last step, when the
    // temporary file already exists. The directory must survive and the temporary file must be
    // removed.
    fs::create_directories(folder / "busy" / "inside");
    write_file(folder / "kept.txt", "old");
    const auto onto_dir = write_file_atomically(folder / "busy", "new");
    ASSERT_FALSE(onto_dir);
    EXPECT_TRUE(onto_dir.error().starts_with("failed to persist temporary file: "))
        << onto_dir.error();
    EXPECT_TRUE(fs::exists(folder / "busy" / "inside"));
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
    }

    ASSERT_TRUE(write_file_atomically(folder / "kept.txt", "new"));
    EXPECT_EQ(read_file(folder / "kept.txt"), "new");
    struct stat status {};
    ASSERT_EQ(::stat((folder / "kept.txt").c_str(), &status), 0);
    // The replaced file has the permissions of the new one, whatever the old one had.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SessionRecordFiles, DocumentsAreReadOnlyWhenRegularValidAndWithinTheLimit) {
    test::TempHome home;
    const auto path = home.root() / "summary.md";
    constexpr std::uint64_t kLimit = 1000;
    const std::string refused =
        "Meeting document is not a regular file or exceeds its safety limit.";
    // The limit is inclusive: 1,000 bytes are read and 1,001 are refused.
    write_file(path, std::string(kLimit, 'a'));
    EXPECT_EQ(read_meeting_document(path, kLimit)->size(), kLimit);
    write_file(path, std::string(kLimit + 1, 'a'));
    EXPECT_EQ(read_meeting_document(path, kLimit).error(), refused);
    // Ends with the first byte of a two-byte UTF-8 character whose second byte is missing, so the
    // text is not valid UTF-8.
    write_file(path, "caf\xc3");
    EXPECT_FALSE(read_meeting_document(path, kLimit));
    write_file(home.root() / "target.md", "text");
    // A link can't be created where a file still stands. The target is a small valid text, so the
    // refusal is due to the link itself.
    fs::remove(path);
    fs::create_symlink(home.root() / "target.md", path);
    EXPECT_EQ(read_meeting_document(path, kLimit).error(), refused);
    EXPECT_EQ(read_meeting_document(home.root() / "none.md", kLimit).error(),
              "No such file or directory");
}

}  // namespace
}  // namespace wim_dax::meeting_capture
