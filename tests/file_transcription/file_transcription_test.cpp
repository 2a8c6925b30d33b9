// One media file to text: the routes to samples, the dictation engine's result and its
// whole-file fallback, the manager chosen, the models kept in use, and the text steps after.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "audio_toolkit/wav_samples.h"
#include "file_transcription/media_fixture.h"
#include "file_transcription/models_in_use.h"
#include "file_transcription/processed_output.h"
#include "file_transcription/transcript_rules.h"
#include "file_transcription/transcription_fixture.h"
#include "settings/field/file_transcription_apply_dictionary.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;
using history::TimedSegment;
using testing::TranscriptionFixture;

// Runs media files through a fixture whose engine answers with scripted words, so the text can be
// compared exactly while the audio and the ffmpeg runs are real. The helpers measure a recording
// in 16 kHz frames and count ffmpeg runs through a log that a wrapper script writes. The tests
// then follow one job from its route to samples, through the choice of manager and the ids held in
// use, to the final text and segments. Settings are changed in the fixture's store before the run
// that should see them.
std::size_t wav_frames_at_16k(const fs::path& wav) {
    const auto read = audio_toolkit::read_wav_file_samples(wav);
    return read->samples.size() * 16000 / read->sample_rate;
}

// An "ffmpeg" first on PATH that notes each run in `log` and hands it to the real one.
void note_ffmpeg_runs(test::TempHome& home, const fs::path& log) {
    const fs::path bin = home.root() / "bin";
    fs::create_directories(bin);
    // The temporary stream is destroyed at the end of this statement, so the script is written and
    // closed before its mode changes and before anything runs it. The absolute path after exec
    // keeps the script from finding itself on PATH and looping, and the quoted "$@" passes
    // arguments with spaces through unchanged.
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho run >> '" << log.string()
                                  << "'\nexec /usr/bin/ffmpeg \"$@\"\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    // The new directory goes in front of the old PATH, so the wrapper wins the lookup while sh and
    // the other tools are still found.
    home.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
}

// A file that does not exist yet counts as 0 lines, because the stream fails to open and the first
// getline ends the loop. That is the state of the run log until ffmpeg is first started through
// the wrapper.
std::size_t lines_in(const fs::path& file) {
    std::ifstream in(file);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    return count;
}

TEST(FileTranscription, EachContainerTakesItsRouteAndGivesTextAndSegments) {
    TranscriptionFixture f;
    const fs::path dir = f.files_engine.home.root() / "media";
    fs::create_directories(dir);
    const fs::path ffmpeg_log = dir / "ffmpeg-runs";
    note_ffmpeg_runs(f.files_engine.home, ffmpeg_log);
    const fs::path wav = testing::speech_wav();
    const std::size_t frames = wav_frames_at_16k(wav);
    // Both copies hold the same bytes as the original and differ only in name, so they show that
    // the route follows the extension: "WAV" is matched whatever its case, while "wave" goes
    // through ffmpeg.
    fs::copy_file(wav, dir / "upper.WAV");
    fs::copy_file(wav, dir / "long.wave");
    testing::ffmpeg_convert(wav, dir / "talk.mp3");
    testing::ffmpeg_convert(wav, dir / "memo.m4a", {"-c:a", "aac"});
    testing::ffmpeg_convert(wav, dir / "lecture.mkv", {"-c:a", "flac"});
    testing::ffmpeg_convert(wav, dir / "clip.webm", {"-c:a", "libopus"});
    // One scripted answer serves all the cases below. The spaces around the text must be gone from
    // the result, and the segment times are in seconds here but in milliseconds in the result, so
    // 0.8f becomes 800.
    f.engine_says(" the quick brown fox ",
                  std::vector<stt::engines::TranscriptionSegment>{{0.0f, 0.8f, "the quick"},
                                                                  {0.8f, 1.6f, "brown fox"}});
    const struct {
        fs::path file;
        bool through_ffmpeg;
    } cases[] = {{wav, false},
                 {dir / "upper.WAV", false},
                 {dir / "long.wave", true},
                 {dir / "talk.mp3", true},
                 {dir / "memo.m4a", true},
                 {dir / "lecture.mkv", true},
                 {dir / "clip.webm", true}};
    for (const auto& c : cases) {
        // The count is taken afresh for each case, so lines left by earlier cases or by the
        // conversions above do not matter; only the difference is compared.
        const std::size_t runs_before = lines_in(ffmpeg_log);
        const auto result = f.transcribe(c.file);
        ASSERT_TRUE(result) << c.file << ": " << result.error();
        // ffmpeg is asked the file's length, then decodes it.
        EXPECT_EQ(lines_in(ffmpeg_log) - runs_before, c.through_ffmpeg ? 2u : 0u) << c.file;
        EXPECT_EQ(result->text, "the quick brown fox") << c.file;
        // This has to be an ASSERT, since the lines after it index segments[1].
        ASSERT_EQ(result->segments.size(), 2u) << c.file;
        EXPECT_EQ(result->segments[1].start_ms, 800u);
        EXPECT_EQ(result->segments[1].text, "brown fox");
        EXPECT_TRUE(result->speaker_segments.empty());
        EXPECT_FALSE(result->emotion);
        // The engine's record grows over the loop, so the last entry belongs to the file just
        // transcribed. The tolerance of 1600 frames is 100 ms at 16 kHz and leaves room for the
        // padding that lossy codecs add; audio passed on at 48 kHz would be three times too long
        // and fail.
        const auto calls = f.files_engine.loader->engines->recorded();
        EXPECT_NEAR(static_cast<double>(calls.back().samples), static_cast<double>(frames), 1600.0)
            << c.file << " reaches the engine at 16 kHz";
    }
    EXPECT_TRUE(f.main_engine.loader->attempts().empty()) << "the dictation instance stays free";
}

TEST(FileTranscription, AnEmptyWavIsRefusedBeforeAnyLoadAndAnUntimedEngineGetsOneWholeSegment) {
    TranscriptionFixture f;
    const fs::path empty = f.files_engine.home.root() / "empty.wav";
    // Trimming to a length of zero leaves a valid WAV header with no samples, so the file opens
    // and is refused for being empty, not for being unreadable.
    test::run_process(
        {"sox", "-n", "-r", "16000", "-c", "1", "-b", "16", empty.string(), "trim", "0", "0"});
    const auto nothing = f.transcribe(empty);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), kNoUsableSamples);
    // Has to be checked before the next transcription, which does need a model.
    EXPECT_TRUE(f.files_engine.loader->attempts().empty()) << "no model was loaded";

    const fs::path wav = testing::speech_wav();
    // No segments are given, so the result falls back to a single one that runs from 0 to the
    // length of the recording, with its text trimmed as the full text is.
    f.engine_says("  untimed words \n");
    const auto untimed = f.transcribe(wav);
    ASSERT_TRUE(untimed) << untimed.error();
    ASSERT_EQ(untimed->segments.size(), 1u);
    EXPECT_EQ(untimed->segments[0].start_ms, 0u);
    EXPECT_EQ(untimed->segments[0].end_ms, duration_ms_of(wav_frames_at_16k(wav)));
    EXPECT_EQ(untimed->segments[0].text, "untimed words");
}

TEST(FileTranscription, ReadAndEngineFailuresKeepTheirTexts) {
    TranscriptionFixture f;
    const fs::path missing = f.files_engine.home.root() / "missing.wav";
    const auto unread = f.transcribe(missing);
    ASSERT_FALSE(unread);
    // Only the beginning is compared, so whatever the reader adds after it may vary. The reader's
    // message comes first, without the "Failed to transcribe file: " prefix that the engine
    // failure below carries.
    EXPECT_TRUE(unread.error().starts_with("Failed to open WAV file")) << unread.error();

    // An id made only of blanks counts as no selection. The audio is readable this time, so the
    // failure can only come from the engine step.
    f.settings->update_settings([](auto& s) { settings::field::selected_model(s) = " "; });
    const auto unselected = f.transcribe(testing::speech_wav());
    ASSERT_FALSE(unselected);
    EXPECT_EQ(unselected.error(), "Failed to transcribe file: No transcription model is selected.");
}

TEST(FileTranscription, TimingRulesAsTables) {
    struct Timing {
        const char* name;
        std::vector<TimedSegment> segments;
        std::uint64_t duration;
        bool usable;
    };
    // Two segments pass even when they cover just 20 ms of 100 s. A lone segment is refused when
    // it looks like the whole file, which takes both an early start and a late end: of 100,000 ms,
    // a start of 2,000 is still early and 2,001 is not, and an end of 89,999 is not yet late. An
    // empty span or a zero duration is refused too. The last row takes the largest duration, where
    // the percentage arithmetic must not wrap and make 10 ms look like the end.
    const Timing timings[] = {
        {"none", {}, 100'000, false},
        {"two", {{"a", 0, 10}, {"b", 10, 20}}, 100'000, true},
        {"from 0 to 95 %", {{"a", 0, 95'000}}, 100'000, false},
        {"from 2 % to the end", {{"a", 2'000, 100'000}}, 100'000, false},
        {"from just past 2 %", {{"a", 2'001, 100'000}}, 100'000, true},
        {"just under 90 %", {{"a", 0, 89'999}}, 100'000, true},
        {"starting at 3 s", {{"a", 3'000, 100'000}}, 100'000, true},
        {"empty span", {{"a", 5'000, 5'000}}, 100'000, false},
        {"no duration", {{"a", 10, 20}}, 0, false},
        {"saturating duration", {{"a", 0, 10}}, UINT64_MAX, true},
    };
    for (const auto& t : timings) {
        EXPECT_EQ(has_usable_timestamps(t.segments, t.duration), t.usable) << t.name;
    }
    struct Fallback {
        const char* name;
        std::size_t samples;
        const char* text;
        bool suppress;
        std::vector<TimedSegment> expected;
    };
    // Sample counts are at 16 kHz, so 16 samples make a millisecond: 24,008 / 16 = 1500.5, which
    // rounds up to 1501, and 8 / 16 = 0.5 becomes 1. No segment is made when speakers are wanted
    // or when the text is blank after trimming.
    const Fallback fallbacks[] = {
        {"whole file, trimmed", 24'008, " hi there ", false, {{"hi there", 0, 1'501}}},
        {"half a millisecond rounds up", 8, "x", false, {{"x", 0, 1}}},
        {"speakers wanted", 16'000, "hi", true, {}},
        {"blank text", 16'000, " \n", false, {}},
    };
    for (const auto& c : fallbacks) {
        const auto got = whole_file_fallback_segments(c.samples, c.text, c.suppress);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.expected[i].text) << c.name;
            EXPECT_EQ(got[i].end_ms, c.expected[i].end_ms) << c.name;
        }
    }
    const std::vector<history::SpeakerLabeledSegment> labelled{
        {.speaker_id = " b "}, {.speaker_id = "unknown"}, {.speaker_id = "a"},
        {.speaker_id = ""},    {.speaker_id = "b"},       {.speaker_id = "A"}};
    // Ids are trimmed before they are compared, so " b " and "b" are one speaker; "unknown" and
    // the empty id are left out. The result is sorted with capitals first, and case is kept, so
    // "A" and "a" stay two speakers.
    EXPECT_EQ(distinct_speaker_ids(labelled), (std::vector<std::string>{"A", "a", "b"}));
}

TEST(FileTranscription, TheManagerFollowsTheEngineType) {
    struct Case {
        models::EngineType type;
        bool main;
    };
    // The first five types must run on the main manager, the one dictation uses; Whisper and
    // Parakeet go to the separate files manager.
    const Case cases[] = {
        {models::EngineType::MlxAudioStt, true},
        {models::EngineType::GemmaAudioStt, true},
        {models::EngineType::HiggsAudioStt, true},
        {models::EngineType::AppleSpeech, true},
        {models::EngineType::AppleSpeechStreaming, true},
        {models::EngineType::Whisper, false},
        {models::EngineType::Parakeet, false},
    };
    TranscriptionFixture f;
    for (const auto& c : cases) {
        // The same id is given a new type on every pass. The setting carries spaces around it, so
        // the lookup has to trim; untrimmed, the id would be unknown and resolve to the files
        // manager, failing the first five cases.
        f.main_engine.lookup->put({.id = "chosen", .engine_type = c.type});
        f.settings->update_settings(
            [](auto& s) { settings::field::selected_model(s) = " chosen "; });
        const auto chosen = resolve_file_transcription_manager(f.services);
        EXPECT_EQ(chosen == f.services.main, c.main) << static_cast<int>(c.type);
    }
    f.settings->update_settings(
        [](auto& s) { settings::field::selected_model(s) = "not-in-catalogue"; });
    EXPECT_EQ(resolve_file_transcription_manager(f.services), f.services.files);
    // Works on a copy of the services, so that the fixture keeps its files manager for the checks
    // that follow.
    auto without_files = f.services;
    without_files.files.reset();
    EXPECT_EQ(resolve_file_transcription_manager(without_files), f.services.main);
    // The snapshot shares the copy's ownership and points at its record.
    const auto copy =
        std::make_shared<const settings::SettingsCopy>(settings::read_copy(*f.settings));
    // Resolving falls back to main when the files manager is absent, but a run that brings its own
    // settings snapshot does not: with the same services it ends in an error.
    const auto snapshot = transcribe_audio_file(
        without_files, *f.store,
        {.path = testing::speech_wav().string(),
         .asr_model_id = "current_dictation_engine",
         .settings_snapshot = std::shared_ptr<const settings::AppSettings>(copy, &**copy)});
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error(), "TranscriptionManager not available");
    auto without_main = f.services;
    without_main.main.reset();
    // Without the main manager nothing is resolved, even though the files manager is still there.
    EXPECT_EQ(resolve_file_transcription_manager(without_main), nullptr);
    EXPECT_EQ(f.transcribe("x.wav").has_value(), false);
}

TEST(FileTranscription, ModelsStayInUseUntilEveryJobUsingThemEnds) {
    TranscriptionFixture f;
    const fs::path wav = testing::speech_wav();
    auto gate = std::make_shared<stt::testing::Gate>();
    f.analysis->answers = {SpeechAnalysisAnswer{.text = "ok"}};
    EXPECT_FALSE(is_model_in_use("asr-one"));
    {
        // Ids are trimmed on registration, so " asr-one " and "asr-one" add to one count. That
        // count is per job, which is why two guards give 2.
        ModelsInUseGuard first({" asr-one ", "", "diar"});
        ModelsInUseGuard second({"asr-one"});
        EXPECT_EQ(models_in_use_count("asr-one"), 2u);
        first.release();
        first.release();
        EXPECT_EQ(models_in_use_count("asr-one"), 1u)
            << "a second release of the same job frees nothing of the other";
        EXPECT_FALSE(is_model_in_use("diar"));
    }
    // Both guards have been destroyed by now. The second gave up its hold in its destructor, and
    // the first, already released by hand, must not count down again.
    EXPECT_FALSE(is_model_in_use("asr-one"));

    // A sidecar run held at a gate shows the ids registered while the job runs.
    class HeldAnalysis : public SpeechAnalysis {
    public:
        explicit HeldAnalysis(std::shared_ptr<stt::testing::Gate> gate) : gate_(std::move(gate)) {}
        std::expected<SpeechAnalysisAnswer, std::string> run(std::span<const float>,
                                                             const std::string&, const std::string&,
                                                             const std::string&) override {
            // Keeps the job inside its analysis step until the test opens the gate, then fails, so
            // one run shows both the ids held during the job and their release on the error path.
            gate_->wait_open();
            return std::unexpected(std::string("sidecar broke"));
        }

    private:
        std::shared_ptr<stt::testing::Gate> gate_;
    };
    // Must be swapped in before the job starts, as the job's thread reads the services.
    f.services.speech_analysis = std::make_shared<HeldAnalysis>(gate);
    // The async policy is needed: a deferred task would not start until get(), and the wait for
    // the gate to be entered would have nothing to wait for.
    auto running =
        std::async(std::launch::async, [&] { return f.transcribe(wav, "asr-one", "diar", "emo"); });
    ASSERT_TRUE(gate->wait_entered());
    EXPECT_EQ(models_in_use_count("asr-one"), 1u);
    EXPECT_EQ(models_in_use_count("diar"), 1u);
    EXPECT_EQ(models_in_use_count("emo"), 1u);
    // Has to come before get(), because the job cannot finish while the gate is shut.
    gate->open();
    const auto failed = running.get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "sidecar broke");
    for (const char* id : {"asr-one", "diar", "emo"}) {
        EXPECT_FALSE(is_model_in_use(id)) << id << " is released after a failed job";
    }
}

TEST(FileTranscription, ScriptAndDictionaryChangeOnlyTheText) {
    TranscriptionFixture f;
    f.settings->update_settings([](auto& s) {
        settings::field::selected_language(s) = "zh-Hant";
        settings::field::personal_dictionary(s) = {{.spoken = "fox", .written = "Fox"}};
    });
    // The engine answers in simplified characters while the chosen language is traditional, so the
    // text must be converted as well as have its dictionary word replaced.
    f.engine_says("汉语 fox", std::vector<stt::engines::TranscriptionSegment>{{0.0f, 0.5f, "汉语"},
                                                                              {0.5f, 1.0f, "fox"}});
    const auto result = f.transcribe(testing::speech_wav());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->text, "漢語 Fox");
    EXPECT_EQ(result->segments[0].text, "汉语") << "segments keep the recogniser's words";
    EXPECT_EQ(result->segments[1].text, "fox");

    f.settings->update_settings(
        [](auto& s) { settings::field::file_transcription_apply_dictionary(s) = false; });
    const auto plain = f.transcribe(testing::speech_wav());
    // With the dictionary switched off, "fox" stays as spoken but the script is still converted:
    // the two steps do not depend on each other.
    EXPECT_EQ(plain->text, "漢語 fox");
}

}  // namespace
}  // namespace wim_dax::file_transcription
