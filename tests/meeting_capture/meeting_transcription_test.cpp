// Meeting transcription: the command's checks, the blocks and islands of both tracks through a
// scripted recogniser, the merge onto the meeting's timeline, the transcript files, and
// cancellation and failure leaving earlier results as they were.
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meeting_analysis_fixture.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_transcription.h"
#include "meeting_tracks.h"
#include "settings/field/selected_model.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Burst;
using test::IslandAnswer;
using wim_dax::test::read_file;
using wim_dax::test::write_file;
using Result = history::TranscriptionFileResult;

// session_ is built with this identifier and run() asks for the same one, so the stored record and
// the command must go on sharing it.
constexpr const char* kId = "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f";
// The message of a cancel that is noticed before a block or before an island. A cancel noticed
// after merging, or while a dictation records, ends with other words, so those cases spell out
// their own.
constexpr const char* kCancelled =
    "Analysis cancelled. Original audio and any previous transcript are preserved.";

// A result with one passage, whose times count from the start of the island and not of the
// meeting: in an island that starts at 9,000 ms, 1,000 .. 1,010 lands at 10,000 .. 10,010 ms. The
// text goes in twice, as the whole text and as that of the segment.
Result timed(std::uint64_t start, std::uint64_t end, std::string text) {
    return {.text = text, .segments = {{text, start, end}}};
}

// The four values that the tests compare, as a plain aggregate, so that an expected transcript can
// be written as nested braces.
struct Seg {
    std::uint64_t start;
    std::uint64_t end;
    std::string speaker;
    std::string text;
};

std::vector<Seg> simple(const std::vector<MeetingSegment>& segments) {
    std::vector<Seg> out;
    for (const auto& s : segments) {
        out.push_back({s.start_ms, s.end_ms, s.speaker, s.text});
    }
    return out;
}

// EXPECT_EQ on two vectors reaches this through argument-dependent lookup, so it has to stay in
// the namespace of Seg.
bool operator==(const Seg& a, const Seg& b) {
    return a.start == b.start && a.end == b.end && a.speaker == b.speaker && a.text == b.text;
}

// GoogleTest finds this by its name and the namespace of Seg when a comparison fails; without it
// the message would show the raw bytes of the struct.
void PrintTo(const Seg& s, std::ostream* out) {
    *out << "{" << s.start << ", " << s.end << ", " << s.speaker << ", " << s.text << "}";
}

// The usual order is to change session_, call seed(), script the recogniser's answer and call
// run(). seed() stores session_ as it is at that moment and sets dir_, which run() and
// transcript() read, so a later change to session_ has to be written to the folder separately.
class MeetingTranscription : public test::MeetingAnalysisFixture {
protected:
    // One track and one minute unless a test says otherwise. At 16 samples per millisecond, 60,000
    // ms are the 960,000 frames that many tests seed.
    MeetingTranscription() {
        session_.include_microphone = false;
        session_.duration_ms = 60'000;
    }

    // Both tracks (the microphone when included) with the same bursts.
    fs::path seed(std::uint64_t frames, const std::vector<Burst>& bursts) {
        // The folder has to exist before the tracks are written into it.
        dir_ = add_meeting(session_);
        test::write_track(dir_ / "system.wav", frames, bursts);
        if (session_.include_microphone) {
            test::write_track(dir_ / "microphone.wav", frames, bursts);
        }
        return dir_;
    }

    // Reads the transcript back from disk, so the comparison covers what was stored. A file that
    // doesn't parse fails the test here and gives an empty list, which lets the remaining checks
    // run.
    std::vector<MeetingSegment> transcript() const {
        auto parsed = parse_meeting_segments(read_file(dir_ / "transcript.json"));
        EXPECT_TRUE(parsed) << parsed.error();
        return parsed.value_or(std::vector<MeetingSegment>{});
    }

    // transcribe_meeting() returns while the job still works on another thread, so its result says
    // just whether the job was accepted. How the job ended is read from the record that outcome()
    // returns.
    MeetingSession run() {
        auto started = transcribe_meeting(services(), kId);
        EXPECT_TRUE(started) << started.error();
        return outcome(dir_);
    }

    // The record that the next seed() stores. Changes made by one row of a table stay for the next
    // row, which is why the loops set the fields they depend on again.
    MeetingSession session_ = wim_dax::test::sample_meeting_session(kId);
    fs::path dir_;
};

TEST_F(MeetingTranscription, BlocksOfBothTracksAndWhereTheirSegmentsLand) {
    // A burst at 4,790,000 (299,375 ms) lies in the windows of block 0 (island at 298,375 ms) and
    // block 1 (island at 299,000 ms). A passage stamped in an island's silence starts at the sound
    // after it.
    const std::vector<Burst> edge = {{.start = 4'790'000, .length = 8'000, .tone = true}};
    // One row: the recording, what the recogniser says about it, and the whole transcript expected
    // from that. frames is duration_ms times 16, so 300,001 ms needs 4,800,016.
    struct Case {
        const char* name;
        bool microphone;
        std::uint64_t duration_ms;
        std::uint64_t frames;
        std::vector<Burst> bursts;
        // Gets the number of the call, counted from 0 through the whole job: the islands of the
        // system track come first, then those of the microphone. A null function leaves the
        // scripted recogniser's own answer, the text "words".
        std::function<IslandAnswer(std::size_t)> answer;
        std::size_t calls;
        std::vector<Seg> expected;
    };
    // In the two-block rows both islands hear the same burst, and one copy of the passage may
    // survive. 298,375 + 1,000 and 299,000 + 375 both give 299,375 ms, wholly before the edge at
    // 300,000, so the first block keeps it. 298,375 + 1,125 and 299,000 + 500 both give 299,500
    // ms; that passage also starts before the edge, but 700 of its 1,200 ms lie after it, and the
    // second block keeps it.
    const std::vector<Case> cases = {
        {"300,000 ms is one block per track",
         true,
         300'000,
         4'800'000,
         edge,
         nullptr,
         2,
         {{299'375, 300'000, "System audio", "words"}, {299'375, 300'000, "Microphone", "words"}}},
        {"300,001 ms is two blocks per track",
         false,
         300'001,
         4'800'016,
         edge,
         [](std::size_t call) {
             // 299,375 .. 299,475 ms on the timeline, seen from each island.
             return call == 0 ? timed(1'000, 1'100, "call 0") : timed(375, 475, "call 1");
         },
         2,
         {{299'375, 299'475, "System audio", "call 0"}}},
        {"a passage over the block edge belongs to the second block only",
         false,
         310'000,
         4'960'000,
         edge,
         [](std::size_t call) {
             // 299,500 .. 300,700 ms on the timeline, seen from each island.
             return call == 0 ? timed(1'125, 2'325, "first") : timed(500, 1'700, "second");
         },
         2,
         {{299'500, 300'700, "System audio", "second"}}},
        {"an end past the duration is cut, its start kept",
         false,
         60'000,
         960'000,
         {{.start = 160'000}},
         [](std::size_t) {
             // The island starts at 9,000 ms. "over" becomes 59,000 .. 79,000 and its end is cut
             // to 60,000. "beyond" becomes 61,000 .. 63,000; its end is cut as well while its
             // start stays, so the stored start is the larger number.
             return Result{.segments = {{"over", 50'000, 70'000}, {"beyond", 52'000, 54'000}}};
         },
         1,
         {{59'000, 60'000, "System audio", "over"}, {61'000, 60'000, "System audio", "beyond"}}},
        {"a passage stamped in silence starts at the sound after it, never past its end",
         false,
         60'000,
         960'000,
         // Sound at 10,000-10,500 and 11,000-11,500 ms; the island starts at 9,000 ms.
         {{.start = 160'000, .length = 8'000}, {.start = 176'000, .length = 8'000}},
         [](std::size_t) {
             // With 9,000 ms added, "margin" is 9,000 .. 10,200 and moves up to the sound at
             // 10,000, and "pause" is 10,600 .. 11,300 and moves to 11,000. "heard" starts within
             // sound and stays. "only silence" is 11,600 .. 11,700 with no sound after it, so its
             // start stops at its own end, 11,700.
             return Result{.segments = {{"margin", 0, 1'200},
                                        {"pause", 1'600, 2'300},
                                        {"heard", 2'100, 2'200},
                                        {"only silence", 2'600, 2'700}}};
         },
         1,
         {{10'000, 10'200, "System audio", "margin"},
          {11'000, 11'300, "System audio", "pause"},
          {11'100, 11'200, "System audio", "heard"},
          {11'700, 11'700, "System audio", "only silence"}}},
        {"equal times put the system audio first",
         true,
         60'000,
         960'000,
         {{.start = 160'000, .length = 16'000}},
         [](std::size_t call) { return timed(1'010, 1'020, call == 0 ? "system" : "microphone"); },
         2,
         {{10'010, 10'020, "System audio", "system"},
          {10'010, 10'020, "Microphone", "microphone"}}},
        {"segments are sorted by start and end, text without segments spans the island's sound",
         false,
         60'000,
         960'000,
         {{.start = 160'000}, {.start = 640'000, .length = 16'000}},
         [](std::size_t call) {
             // The first island runs from 9,000 to 11,000 ms around a single sample at 10,000. Its
             // text has no times, so it starts at the sound and ends with the island. The second
             // island starts at 39,000 ms and gives its passages in reverse order, which shows
             // that the job sorts them.
             return call == 0
                        ? Result{.text = " whole island "}
                        : Result{.segments = {{"late", 1'300, 1'400}, {"early", 1'000, 1'100}}};
         },
         2,
         {{10'000, 11'000, "System audio", " whole island "},
          {40'000, 40'100, "System audio", "early"},
          {40'300, 40'400, "System audio", "late"}}},
        {"a blank text without segments adds nothing",
         false,
         60'000,
         960'000,
         {{.start = 160'000}, {.start = 640'000}},
         [](std::size_t call) {
             // Spaces, line feeds and tabs alone count as no text. The second island still has a
             // passage, so the job as a whole succeeds.
             return call == 0 ? Result{.text = " \n\t "} : timed(1'000, 1'005, "kept");
         },
         2,
         {{40'000, 40'005, "System audio", "kept"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one meeting identifier, so the folder of the row before has to go first.
        fs::remove_all(*meetings_root_dir());
        events->clear();
        session_.include_microphone = c.microphone;
        session_.duration_ms = c.duration_ms;
        seed(c.frames, c.bursts);
        // A new recogniser per row starts the call numbers at 0 again and keeps the calls of
        // earlier rows out of the count below.
        transcriber = std::make_shared<test::ScriptedIslandTranscriber>();
        transcriber->answer = c.answer;
        const auto done = run();
        EXPECT_EQ(done.state, "ready") << done.analysis_error.value_or("");
        EXPECT_TRUE(done.transcript_ready);
        EXPECT_EQ(transcriber->calls().size(), c.calls);
        EXPECT_EQ(simple(transcript()), c.expected);
        // Each island reaches the recogniser as a file: it must be there during the call and gone
        // once the job has ended.
        for (const auto& call : transcriber->calls()) {
            EXPECT_TRUE(call.file_present);
            EXPECT_FALSE(fs::exists(call.path)) << "the island file is gone afterwards";
        }
    }
}

// 622,000 ms make two full blocks of 300,000 and a third of 22,000. The bursts lie at 62,500,
// 601,000 and 618,750 ms, so the second block is silent and costs no call. Each track makes three
// calls: 0 to 2 are the system audio, 3 to 5 the microphone.
TEST_F(MeetingTranscription, SpeakerLabelsCarryBlockAndIslandAndTheModelsAreThoseOfTheTrack) {
    // Three blocks; the third holds two islands 15 seconds apart.
    session_.duration_ms = 622'000;
    session_.include_microphone = true;
    seed(9'952'000, {{.start = 1'000'000},
                     {.start = 9'616'000, .length = 1'000, .tone = true},
                     {.start = 9'900'000, .length = 1'000, .tone = true}});
    // Call 2 is the second island of the system track's third block. The other calls return an
    // empty result, which adds nothing to the transcript, so the one expected segment must come
    // from here.
    transcriber->answer = [](std::size_t call) -> IslandAnswer {
        if (call != 2) {
            return Result{};
        }
        // All three forms are filled in to show which one counts: when there are speaker segments,
        // the plain text and the plain segments are left out.
        return Result{
            .text = "ignored",
            .segments = {{"ignored", 0, 10}},
            .speaker_segments = {
                {.speaker_id = "SPEAKER_01", .start_ms = 1'000, .end_ms = 1'500, .text = "Hello"}}};
    };
    const auto done = run();
    ASSERT_EQ(done.state, "ready") << done.analysis_error.value_or("");
    const auto calls = transcriber->calls();
    ASSERT_EQ(calls.size(), 6u) << "three islands per track";
    EXPECT_EQ(calls[0].asr, "parakeet-ts");
    EXPECT_EQ(calls[0].diarization, "pyannote");
    EXPECT_EQ(calls[0].emotion, "no_emotion");
    // The speaker model is used for the system audio alone. The microphone track is asked for
    // without speaker labels, although the same selection applies to the whole job.
    EXPECT_EQ(calls[3].diarization, "no_speaker_labels") << "the microphone";
    EXPECT_EQ(calls[3].emotion, "no_emotion");
    // Island 2 of block 3 starts at (9,900,000 - 16,000) / 16 ms.
    EXPECT_EQ(simple(transcript()),
              (std::vector<Seg>{{617'750 + 1'000, 617'750 + 1'500,
                                 "System block 3 \u00b7 island 2 \u00b7 SPEAKER_01", "Hello"}}));
}

// Times are cut to whole seconds and minutes run on past 59 instead of turning into hours: 59,999
// ms is 00:59, 3,600,000 ms is 60:00 and 4,503,250 ms is 75:03. A heading must stay on one line,
// so the carriage return and the line feed in the title each become a space.
TEST(MeetingTranscriptionMarkdown, TheDocumentWithItsTimesAndHeading) {
    const std::vector<MeetingSegment> segments = {
        {59'999, 61'000, "System audio", "First"},
        {3'600'000, 3'600'500, "System block 13 \u00b7 island 1 \u00b7 S0", "Second"},
        {4'503'250, 4'504'000, "Microphone", "Third"},
    };
    const std::string notice =
        "Source labels identify audio tracks, not verified people. Speaker labels are machine "
        "estimates within each numbered analysis island, not identities across islands. Use "
        "headphones to avoid microphone echo of system audio.";
    EXPECT_EQ(render_transcript_markdown("A\r\nB", segments),
              "# A  B\n\n" + notice +
                  "\n\n**00:59 \u2014 System audio**\n\nFirst\n\n"
                  "**60:00 \u2014 System block 13 \u00b7 island 1 \u00b7 S0**\n\nSecond\n\n"
                  "**75:03 \u2014 Microphone**\n\nThird\n\n");
    // With no segments the heading and the notice are still written.
    EXPECT_EQ(render_transcript_markdown("Plain", {}), "# Plain\n\n" + notice + "\n\n");
}

TEST_F(MeetingTranscription, TheTranscriptFilesAndTheRecordAfterSuccess) {
    session_.title = "Line\none";
    session_.summary_ready = true;
    session_.analysis_error = "an earlier failure";
    seed(960'000, {{.start = 160'000}});
    write_file(dir_ / "summary.md", "old notes");
    // Not a track: it must never be opened while the meeting leaves the microphone out.
    write_file(dir_ / "microphone.wav", "not a track");
    // The quotes have to be escaped in the JSON text, while the accented letter is stored as it
    // is.
    transcriber->answer = [](std::size_t) { return timed(1'000, 1'010, "Quote \"this\" \u00e9"); };
    const auto done = run();
    EXPECT_EQ(transcriber->calls().size(), 1u);
    EXPECT_EQ(done.state, "ready");
    EXPECT_TRUE(done.transcript_ready);
    EXPECT_FALSE(done.summary_ready) << "the old summary no longer matches";
    EXPECT_FALSE(done.analysis_error);
    EXPECT_EQ(read_file(dir_ / "summary.md"), "old notes");
    // Compared byte for byte: two spaces of indentation, the keys in this order and no line feed
    // at the end.
    EXPECT_EQ(read_file(dir_ / "transcript.json"),
              "[\n  {\n    \"start_ms\": 10000,\n    \"end_ms\": 10010,\n    \"speaker\": \"System "
              "audio\",\n    \"text\": \"Quote \\\"this\\\" \u00e9\"\n  }\n]");
    EXPECT_EQ(read_file(dir_ / "transcript.md"),
              render_transcript_markdown("Line\none", transcript()));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "mix.wav")) << "a missing mix is rebuilt";
    // One update when the work starts and one when it ends, with nothing in between.
    EXPECT_EQ(states(), (std::vector<std::string>{"transcribing", "ready"}));
    EXPECT_EQ(meeting_segments_text({}), "[]");
}

// The recovery asks for the transcription that a crash or a quit cut short; once it is made the
// meeting shows no error, while a problem of the recording itself stays shown.
TEST_F(MeetingTranscription, ASuccessfulTranscriptionAnswersTheRecoveryNoteOnly) {
    const std::string kNoMicrophone =
        "No microphone buffers arrived. Check microphone access and reconnect the selected device.";
    // The error before the job and the one expected after it. The second row has a message other
    // than the recovery note and must come through unchanged.
    const struct {
        std::optional<std::string> error;
        std::optional<std::string> after;
    } cases[] = {
        {std::string(kRecoveredMeetingMessage), std::nullopt},
        {kNoMicrophone, kNoMicrophone},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.value_or("no error"));
        fs::remove_all(*meetings_root_dir());
        events->clear();
        session_.state = "interrupted";
        session_.error = c.error;
        seed(960'000, {{.start = 160'000}});
        transcriber->answer = [](std::size_t) { return timed(1'000, 1'010, "words"); };
        const auto done = run();
        EXPECT_EQ(done.state, "ready");
        EXPECT_EQ(done.error, c.after);
        // The last update is the one to check, since the update for "transcribing" comes before
        // the job has succeeded. An error that was cleared must read as null here.
        EXPECT_EQ(events->payloads(kMeetingUpdatedEvent).back()["session"]["error"],
                  c.after ? nlohmann::json(*c.after) : nlohmann::json())
            << "the update the page applies";
    }
}

// Whatever stops the job, the record goes back to "recorded" with the reason in analysis_error,
// and the transcript files keep their bytes. The rows differ in where the job stops: before the
// first island, in the recogniser, between islands or blocks, or after the merge.
TEST_F(MeetingTranscription, FailuresOfTheJobKeepTheEarlierTranscript) {
    struct Case {
        const char* name;
        // Runs after seed(), so it can remove or replace files of the finished folder or change
        // session_.
        std::function<void()> arrange;
        std::function<IslandAnswer(std::size_t)> answer;
        std::string error;
    };
    const auto cancel = [this] { (void)manager->cancel_operation(kId); };
    const std::vector<Case> cases = {
        {"no blocks at all", [this] { session_.duration_ms = 0; }, nullptr,
         "No speech was recognized. Original recordings are preserved."},
        {"the recogniser fails", nullptr,
         [](std::size_t) { return IslandAnswer(std::unexpected("Model is not loaded.")); },
         "Model is not loaded."},
        {"the microphone track is missing after the system track",
         [this] { fs::remove(dir_ / "microphone.wav"); }, nullptr, "No such file or directory"},
        {"the mix is a directory",
         [this] {
             fs::remove(dir_ / "mix.wav");
             fs::create_directory(dir_ / "mix.wav");
         },
         nullptr, "The meeting mix path is not a regular file."},
        {"cancelled before a block", nullptr,
         [&](std::size_t call) {
             // Each track makes three calls, two for block 0 and one for block 1. After call 1 the
             // next thing to begin is a block, so that is where the cancel is noticed.
             if (call == 1) {
                 cancel();  // the last island of the system track's first block
             }
             return timed(0, 10, "x");
         },
         kCancelled},
        {"cancelled before an island", nullptr,
         [&](std::size_t) {
             // Cancels during call 0 already, while block 0 still has its second island to come.
             cancel();
             return timed(0, 10, "x");
         },
         kCancelled},
        {"cancelled after merging", nullptr,
         [&](std::size_t call) {
             // Two tracks of three islands end with call 5. No island is left to stop at, so the
             // cancel is noticed after the merge, before any result is replaced.
             if (call == 5) {
                 cancel();  // the last island of all
             }
             return timed(0, 10, "x");
         },
         "Analysis cancelled; audio and previous results are preserved."},
        {"cancelled while a dictation records", nullptr,
         [&](std::size_t) {
             // While a dictation records, the job waits before it goes on, and the flag stays set
             // for the rest of this row, so the cancel has to end that wait. It must arrive after
             // the recogniser has returned, hence the separate thread and its delay of 100 ms.
             host->recording = true;
             std::thread([this] {
                 std::this_thread::sleep_for(100ms);
                 (void)manager->cancel_operation(kId);
             }).detach();
             return timed(0, 10, "x");
         },
         "Analysis cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(*meetings_root_dir());
        events->clear();
        host->recording = false;
        session_.include_microphone = true;
        session_.duration_ms = 310'000;  // two blocks
        session_.transcript_ready = true;
        // The recovery note is in the record from the start, because a failed job must leave it
        // there; a successful one would clear it.
        session_.error = std::string(kRecoveredMeetingMessage);
        // Two islands in block 0, one in block 1.
        seed(4'960'000, {{.start = 100'000}, {.start = 2'000'000}, {.start = 4'900'000}});
        write_file(dir_ / "mix.wav", "earlier mix");
        write_file(dir_ / "transcript.json", "[]");
        write_file(dir_ / "transcript.md", "# earlier");
        if (c.arrange) {
            c.arrange();
            // seed() stored the record before arrange() ran. Without this second write, a duration
            // of 0 would not reach the job.
            EXPECT_TRUE(write_meeting_session(dir_, session_));
        }
        transcriber = std::make_shared<test::ScriptedIslandTranscriber>();
        transcriber->answer = c.answer;
        const auto done = run();
        EXPECT_EQ(done.state, "recorded");
        EXPECT_EQ(done.analysis_error.value_or(""), c.error);
        EXPECT_TRUE(done.transcript_ready) << "an earlier transcript stays readable";
        EXPECT_EQ(done.error, kRecoveredMeetingMessage) << "the retry is still to be made";
        EXPECT_EQ(read_file(dir_ / "transcript.json"), "[]");
        EXPECT_EQ(read_file(dir_ / "transcript.md"), "# earlier");
        EXPECT_EQ(states(), (std::vector<std::string>{"transcribing", "recorded"}));
        // The job's temporary files must be gone after a failure or a cancel too.
        for (const auto& entry : fs::directory_iterator(dir_)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("meeting-analysis-"))
                << entry.path();
        }
    }
}

// These refusals come from the command itself, before a job starts. Each must therefore leave the
// record's bytes alone, send no update and free the operation for the next try.
TEST_F(MeetingTranscription, TheCommandsChecksLeaveTheMeetingUntouched) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no model has the dictation model's id",
         [this] { host->selection.asr_model_id = "current_dictation_engine"; },
         "Select and download a local transcription model first."},
        {"the dictation model runs outside the process",
         [this] {
             // The dictation model's id is looked up among the engines. Here it is found, unlike
             // in the row above, but this engine can't be borrowed for a meeting.
             host->selection.asr_model_id = "current_dictation_engine";
             host->engines["apple"] = models::EngineType::MlxAudioStt;
         },
         "Choose a dedicated File Transcription ASR model, or an in-process dictation model such "
         "as Whisper, before processing meetings. Your live dictation engine will not be "
         "blocked."},
        {"no transcription manager",
         [this] {
             host->selection.asr_model_id = "current_dictation_engine";
             host->engines["apple"] = models::EngineType::Whisper;
             host->transcription_manager = false;
         },
         "Background transcription engine is unavailable."},
        {"no system track", [this] { fs::remove(dir_ / "system.wav"); },
         "No finalized system-audio track is available. Restart Wim Dax to recover a partial "
         "recording."},
        {"the system track is a directory",
         [this] {
             // A path that merely exists is not enough: a directory in the track's place is
             // refused like a missing track.
             fs::remove(dir_ / "system.wav");
             fs::create_directory(dir_ / "system.wav");
         },
         "No finalized system-audio track is available. Restart Wim Dax to recover a partial "
         "recording."},
        {"an invalid identifier", nullptr, "Invalid meeting identifier."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(*meetings_root_dir());
        // The rows change the selection, the engines and the manager, so all of them are set back
        // first; otherwise one row's obstacle would hide the next one's.
        host->selection = {"parakeet-ts", "pyannote", "no_emotion"};
        host->engines.clear();
        host->transcription_manager = true;
        settings::field::selected_model(host->settings) = "apple";
        seed(960'000, {{.start = 160'000}});
        if (c.arrange) {
            c.arrange();
        }
        // Taken after arrange(), so the comparison below covers the command alone.
        const std::string before = read_file(dir_ / "session.json");
        // A row without arrange() is the one that passes an invalid identifier, so a new row with
        // a valid one needs an arrange() function, even an empty one.
        const auto refused = transcribe_meeting(services(), c.arrange ? kId : "not-an-id");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_EQ(read_file(dir_ / "session.json"), before);
        EXPECT_EQ(events->count(kMeetingUpdatedEvent), 0u);
        EXPECT_FALSE(running()) << "the operation is given back";
    }
    // One recogniser serves all rows here, so this single check covers every refusal.
    EXPECT_TRUE(transcriber->calls().empty());
}

// Both system engines pass the check that refuses MlxAudioStt above.
TEST_F(MeetingTranscription, TheSystemRecogniserIsBorrowedAsAnInProcessModel) {
    for (const auto engine :
         {models::EngineType::AppleSpeech, models::EngineType::AppleSpeechStreaming}) {
        SCOPED_TRACE(static_cast<int>(engine));
        fs::remove_all(*meetings_root_dir());
        events->clear();
        host->selection.asr_model_id = "current_dictation_engine";
        settings::field::selected_model(host->settings) = "apple";
        host->engines["apple"] = engine;
        seed(960'000, {{.start = 160'000}});
        transcriber = std::make_shared<test::ScriptedIslandTranscriber>();
        transcriber->answer = [](std::size_t) { return timed(0, 10, "heard"); };
        const auto done = run();
        EXPECT_EQ(done.state, "ready") << done.analysis_error.value_or("");
        ASSERT_EQ(transcriber->calls().size(), 1u);
        // The recogniser is given the placeholder id from the selection and not "apple", the model
        // behind it.
        EXPECT_EQ(transcriber->calls()[0].asr, "current_dictation_engine");
    }
}

// Holds the first job inside the recogniser, so that the second command is certain to meet a
// running operation without relying on timing.
TEST_F(MeetingTranscription, OneOperationAtATime) {
    seed(960'000, {{.start = 160'000}});
    std::promise<void> entered;
    std::promise<void> go_on;
    auto resume = go_on.get_future().share();
    transcriber->answer = [&](std::size_t) {
        // A promise can be set once and throws the second time, so the recording must give exactly
        // one call: one burst on one track.
        entered.set_value();
        resume.wait();
        return timed(0, 10, "x");
    };
    // Must stop the test on failure: with no job running, the wait on the next line would never
    // end.
    ASSERT_TRUE(transcribe_meeting(services(), kId));
    entered.get_future().wait();
    const auto second = transcribe_meeting(services(), kId);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(),
              "A meeting operation is already running. Wait for it or cancel analysis before "
              "starting another.");
    // Lets the recogniser return. The refused second command must not have disturbed the first,
    // which still ends as "ready".
    go_on.set_value();
    EXPECT_EQ(outcome(dir_).state, "ready");
}

}  // namespace
}  // namespace wim_dax::meeting_capture
