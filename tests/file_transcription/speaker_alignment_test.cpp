// Speaker labels of a file transcription: segments matched to diarization turns, the words
// spread over the turns when timing is missing or collapses, the timestamp retry, and the
// transcript written one speaker line at a time.
#include <gtest/gtest.h>

#include "file_transcription/media_fixture.h"
#include "file_transcription/speaker_alignment.h"
#include "file_transcription/transcript_rules.h"
#include "file_transcription/transcription_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::file_transcription {
namespace {

using history::SpeakerLabeledSegment;
using history::TimedSegment;
using testing::TranscriptionFixture;

// Checks how speaker names reach the text. Segments with usable times take the diarization turn
// they overlap most; when times are missing, or the labels collapse to fewer speakers than the
// turns hold, the words are spread over the turns by length. The first tests call these steps
// directly with hand-made turns, and the later ones run a whole transcription with scripted engine
// and analysis answers. This helper builds one turn, with confidence left empty unless given.
SpeakerLabeledSegment turn(std::string id, std::uint64_t start, std::uint64_t end,
                           std::optional<float> confidence = {}) {
    return {
        .speaker_id = std::move(id), .start_ms = start, .end_ms = end, .confidence = confidence};
}

TEST(SpeakerAlignment, EachSegmentTakesTheTurnItOverlapsMost) {
    const std::vector<TimedSegment> segments{
        {"one", 0, 1000}, {"two", 1000, 2000}, {"three", 5000, 6000}};
    struct Case {
        const char* name;
        std::vector<SpeakerLabeledSegment> turns;
        std::vector<std::string> expected;
    };
    // Overlap is measured in milliseconds. In the first row segment "two" shares 200 ms with a and
    // 800 ms with b, so b wins. In the others "one" shares 500 ms with each turn, and the later
    // turn takes the tie unless the earlier one is more confident or is the only one with a
    // confidence. A turn of zero length overlaps nothing, and a segment without overlap is
    // labelled "unknown".
    const Case cases[] = {
        {"larger overlap wins", {turn("a", 0, 1200), turn("b", 1200, 2000)}, {"a", "b", "unknown"}},
        {"equal overlaps without confidence: the later",
         {turn("a", 0, 500), turn("b", 500, 1500)},
         {"b", "b", "unknown"}},
        {"equal, the earlier more confident stays",
         {turn("a", 0, 500, 0.9f), turn("b", 500, 1000, 0.5f)},
         {"a", "unknown", "unknown"}},
        {"equal, equally confident: the later",
         {turn("a", 0, 500, 0.5f), turn("b", 500, 1000, 0.5f)},
         {"b", "unknown", "unknown"}},
        {"equal, only the earlier has one: it stays",
         {turn("a", 0, 500, 0.5f), turn("b", 500, 1000)},
         {"a", "unknown", "unknown"}},
        {"no turn touches a segment", {turn("a", 1000, 1000)}, {"unknown", "unknown", "unknown"}},
    };
    for (const auto& c : cases) {
        const auto got = align_segments_to_turns(segments, c.turns);
        ASSERT_EQ(got.size(), 3u) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].speaker_id, c.expected[i]) << c.name << " segment " << i;
            EXPECT_EQ(got[i].text, segments[i].text);
        }
    }
}

TEST(SpeakerAlignment, WordsAreSpreadOverMergedTurnsByLength) {
    // The two turns of a join into 0 to 3000, so the total is 4000 ms with b. The turn from 10 to
    // 5 ends before it starts; its unsigned length would wrap to a huge number if it were counted.
    const std::vector<SpeakerLabeledSegment> turns{turn("a", 0, 1000, 0.4f),
                                                   turn("a", 1000, 3000, 0.7f),
                                                   turn("b", 3000, 4000), turn("x", 10, 5)};
    const auto got = distribute_transcript_over_turns(turns, "one two three four five six seven");
    ASSERT_EQ(got.size(), 2u) << "the neighbours of a are merged, the reversed turn skipped";
    EXPECT_EQ(got[0].speaker_id, "a");
    EXPECT_EQ(got[0].end_ms, 3000u);
    EXPECT_EQ(got[0].confidence, 0.7f);
    EXPECT_EQ(got[0].text, "one two three four five") << "floor(7 * 3000 / 4000) = 5 words";
    // The last turn takes the words that are left, so rounding down for the earlier turn loses
    // none: 7 - 5 = 2.
    EXPECT_EQ(got[1].text, "six seven");
    EXPECT_TRUE(distribute_transcript_over_turns({}, "words").empty());
    // Blank text still gives the turns, with empty text; only an empty list of turns gives an
    // empty result.
    const auto wordless = distribute_transcript_over_turns(turns, "  ");
    EXPECT_EQ(wordless[0].text, "");
}

TEST(SpeakerAlignment, CollapsedAlignmentIsRecoveredOrFailsNamingTheCounts) {
    const std::vector<TimedSegment> one_speaker_segments{{"hello there", 0, 900},
                                                         {"general", 900, 1800}};
    // Both segments lie inside a's 0 to 2000, so matching by overlap finds only a although the
    // turns name two speakers. That is the collapse the recovery has to notice.
    const std::vector<SpeakerLabeledSegment> two_speakers{turn("a", 0, 2000),
                                                          turn("b", 2000, 2100)};
    // Must exist before the call, so that the warnings are caught.
    test::LogCapture logs;
    const auto recovered = label_speakers(one_speaker_segments, two_speakers, 3000, "w1 w2 w3 w4");
    ASSERT_TRUE(recovered) << recovered.error();
    // Spreading the four words brings b back: floor(4 * 2000 / 2100) = 3 go to a and the last one
    // to b.
    EXPECT_EQ(distinct_speaker_ids(*recovered).size(), 2u);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Speaker alignment collapsed 2 raw speakers into 1; recovering from "
                         "diarization turns"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Recovered speaker labels from 2 raw diarization "
                         "speakers after ASR timestamp collapse"),
              1u);
    // "unknown" counts among the diarizer's speakers but never as a label.
    const std::vector<SpeakerLabeledSegment> with_unknown{turn("a", 0, 2000),
                                                          turn("unknown", 5000, 6000)};
    // Recovery cannot help here. Even with a word placed on the "unknown" turn, only a counts as a
    // label, so 1 stays below the 2 speakers found.
    const auto failed = label_speakers(one_speaker_segments, with_unknown, 6000, "w1 w2");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              "Speaker analysis found 2 speakers in the diarization output, but alignment "
              "collapsed to 1. Try Re-analyze speakers or switch Speaker Isolation model.");
}

TEST(SpeakerAlignment, TranscriptionWithSpeakersWritesOneLinePerSegment) {
    TranscriptionFixture f;
    f.engine_says("hello there general kenobi",
                  std::vector<stt::engines::TranscriptionSegment>{{0.0f, 1.0f, "hello there"},
                                                                  {1.0f, 2.0f, "general kenobi"}});
    // The turns match the engine's two segments exactly, so each segment becomes one "speaker:
    // text" line.
    f.analysis->answers = {SpeechAnalysisAnswer{
        .speaker_turns = {turn("SPEAKER_00", 0, 1000), turn("SPEAKER_01", 1000, 2000)}}};
    const auto result = f.transcribe(testing::speech_wav(), "current_dictation_engine", "diar");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "SPEAKER_00: hello there\nSPEAKER_01: general kenobi");
    ASSERT_EQ(result->speaker_segments.size(), 2u);
    const auto calls = f.analysis->calls();
    // One call is enough, because the engine's own times are usable and no timestamp retry is
    // made.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].asr, "current_dictation_engine");
    EXPECT_EQ(calls[0].diarization, "diar");
}

TEST(SpeakerAlignment, UntimedDictationRetriesWithTheTimestampModel) {
    struct Case {
        const char* name;
        std::expected<SpeechAnalysisAnswer, std::string> retry;
        const char* log_line;
        log::Level level;
        std::size_t segments;
    };
    // A retry that fails and one that returns a single segment over the whole file end the same
    // way: a warning, and labels taken from the turns. Only two timed segments count as usable.
    const Case cases[] = {
        {"retry fails", std::unexpected(std::string("no gpu")),
         "Timestamp ASR 'ts-model' failed (no gpu); labeling from diarization turns",
         log::Level::Warn, 0},
        {"retry untimed", SpeechAnalysisAnswer{.segments = {{"all", 0, 10'000}}},
         "Timestamp ASR 'ts-model' returned no usable segments; labeling from diarization turns",
         log::Level::Warn, 0},
        {"retry timed", SpeechAnalysisAnswer{.segments = {{"one", 0, 900}, {"two", 900, 1800}}},
         "Speaker labeling using timestamp ASR 'ts-model' because dictation ASR returned no "
         "usable timestamps",
         log::Level::Info, 2},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the queued answers and the recorded calls from
        // carrying over.
        TranscriptionFixture f;
        f.engine_says("one two");
        // The first answer supplies the turns, and the second is what the retry with the timestamp
        // model receives.
        f.analysis->answers = {
            SpeechAnalysisAnswer{.speaker_turns = {turn("a", 0, 900), turn("b", 900, 1800)}},
            c.retry};
        f.offer_timestamp_model("ts-model");
        test::LogCapture logs;
        const auto result = f.transcribe(testing::speech_wav(), "current_dictation_engine", "diar");
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(logs.count(c.level, c.log_line), 1u) << c.name;
        // The first two cases leave no segments at all: with speakers wanted, the whole-file
        // fallback is held back.
        EXPECT_EQ(result->segments.size(), c.segments) << c.name;
        // All three cases end in the same text by different ways. Spreading gives floor(2 * 900 /
        // 1800) = 1 word to a and the other to b, and the timed retry matches the same words by
        // overlap.
        EXPECT_EQ(result->text, "a: one\nb: two") << c.name;
        const auto calls = f.analysis->calls();
        ASSERT_EQ(calls.size(), 2u) << c.name;
        EXPECT_EQ(calls[1].asr, "ts-model");
        // The retry asks for times only. The turns from the first call are kept, so diarization
        // and emotion are switched off by these ids.
        EXPECT_EQ(calls[1].diarization, "no_speaker_labels");
        EXPECT_EQ(calls[1].emotion, "no_emotion");
    }
}

}  // namespace
}  // namespace wim_dax::file_transcription
