// The speech-analysis sidecar run against stand-in scripts: its command line and audio, its
// answer read into segments, turns and emotion, each failure's text, and a whole transcription
// labelled by its speaker turns.
#include <gtest/gtest.h>

#include <fstream>

#include "audio_toolkit/wav_samples.h"
#include "file_transcription/media_fixture.h"
#include "file_transcription/speech_analysis_sidecar.h"
#include "file_transcription/transcription_fixture.h"
#include "support/file_bytes.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;

// A script that keeps its arguments and a copy of the audio in `dir`, then prints `answer`
// (or fails with `stderr_text` when given).
fs::path stand_in(const fs::path& dir, std::string_view answer, std::string_view stderr_text = "",
                  int status = 0) {
    // The script lands in `dir`, which the callers set to a test's temporary home, and a second
    // call there overwrites the first one's script.
    const fs::path script = dir / "sidecar.py";
    // The arguments are written one per line with no newline after the last, so a test can compare
    // the exact end of the list. `sys.argv[2]` is the value after the first option, which means
    // the copy works only while `--audio` comes first. The copy is needed because the audio file
    // is gone once the run ends. Both texts go in as JSON strings, whose escapes for quotes and
    // newlines Python reads the same way. The temporary stream closes at the end of the statement,
    // so the script is complete before its path is returned.
    std::ofstream(script) << "import shutil, sys\n"
                          << "open(r'" << (dir / "args").string()
                          << "', 'w').write('\\n'.join(sys.argv[1:]))\n"
                          << "shutil.copy(sys.argv[2], r'" << (dir / "seen.wav").string() << "')\n"
                          << "sys.stderr.write(" << nlohmann::json(stderr_text).dump() << ")\n"
                          << "print(" << nlohmann::json(answer).dump() << ")\n"
                          << "sys.exit(" << status << ")\n";
    return script;
}

struct SidecarRun {
    SidecarRun() { home.set_env("WIM_DAX_SPEECH_ANALYSIS_PYTHON", "/usr/bin/python3"); }
    // Writes a new script and points the environment at it for each call, so one SidecarRun can
    // play several answers in turn. The variable is set before the analysis object is built.
    std::expected<SpeechAnalysisAnswer, std::string> run(std::string_view answer,
                                                         std::string_view err = "",
                                                         int status = 0) {
        home.set_env("WIM_DAX_SPEECH_ANALYSIS_SIDECAR",
                     stand_in(home.root(), answer, err, status).string());
        SidecarSpeechAnalysis analysis;
        return analysis.run(samples, "asr-x", "diar-y", "emo-z");
    }
    test::TempHome home;
    // One second of constant sound at 16000 samples a second. The parentheses matter: the same two
    // values in braces would make a vector of two elements.
    std::vector<float> samples = std::vector<float>(16000, 0.25f);
};

TEST(SpeechAnalysisSidecar, TheScriptGetsTheAudioAndItsAnswerIsRead) {
    SidecarRun r;
    // The adjacent literals join into one JSON document. Only the first speaker turn carries a
    // confidence, so the same answer covers both the present and the absent case.
    const auto answer =
        r.run(R"({"ok":true,"device":"cpu","text":"hi there",)"
              R"("segments":[{"start_ms":0,"end_ms":500,"text":"hi"}],)"
              R"("speaker_turns":[{"speaker_id":"S1","start_ms":0,"end_ms":900,"confidence":0.5,)"
              R"("source_model_id":"diar-y"},{"speaker_id":"S2","start_ms":900,"end_ms":1000,)"
              R"("source_model_id":"diar-y"}],)"
              R"("emotion":{"source_model_id":"emo-z","top_label":"calm","top_score":0.75,)"
              R"("scores":[{"label":"calm","score":0.75}]}})");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->text, "hi there");
    ASSERT_EQ(answer->segments.size(), 1u);
    EXPECT_EQ(answer->segments[0].end_ms, 500u);
    ASSERT_EQ(answer->speaker_turns.size(), 2u);
    // 0.5 has an exact float value, so plain equality holds after the trip through JSON text.
    EXPECT_EQ(answer->speaker_turns[0].confidence, 0.5f);
    // A missing confidence stays empty and does not turn into 0, which would read as a real score.
    EXPECT_FALSE(answer->speaker_turns[1].confidence);
    ASSERT_TRUE(answer->emotion);
    EXPECT_EQ(answer->emotion->top_label, "calm");

    const std::string args = test::read_file(r.home.root() / "args");
    // Only the start of the audio path is fixed; the rest of the file name is left open.
    EXPECT_TRUE(
        args.starts_with("--audio\n" + r.home.runtime_dir().string() + "/wim-dax-speech-analysis-"))
        << args;
    EXPECT_TRUE(
        args.ends_with("\n--asr-model\nasr-x\n--diarization-model\ndiar-y\n"
                       "--emotion-model\nemo-z"))
        << args;
    const auto seen = audio_toolkit::read_wav_file_samples(r.home.root() / "seen.wav");
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(seen->sample_rate, 16000u);
    EXPECT_EQ(seen->samples.size(), 16000u);
    // `--audio` and its newline take 8 characters, so the path begins at index 8 and runs to the
    // next newline; taking 8 off that newline's position gives its length.
    const std::string audio = args.substr(8, args.find('\n', 8) - 8);
    EXPECT_FALSE(fs::exists(audio)) << "the temporary audio is deleted";
}

TEST(SpeechAnalysisSidecar, FailuresHaveTheirTexts) {
    // The first row has text on both streams, and standard error wins over the `{}` printed, with
    // its outer spaces and newline trimmed. In the second row standard error is empty, so the
    // printed text becomes the reason. The last two exit with 0, so the failure comes from `ok` in
    // the answer and carries no model names.
    const struct {
        const char* name;
        const char* answer;
        const char* err;
        int status;
        std::string error;
    } cases[] = {
        {"exit with standard error", "{}", "  CUDA exploded \n", 3,
         "Speech-analysis sidecar failed for ASR 'asr-x' and diarization 'diar-y': CUDA exploded"},
        {"exit with only output", "partial output", "", 1,
         "Speech-analysis sidecar failed for ASR 'asr-x' and diarization 'diar-y': partial output"},
        {"ok false with its error", R"({"ok":false,"error":"model missing"})", "", 0,
         "model missing"},
        {"ok false alone", R"({"ok":false})", "", 0, "Speech-analysis sidecar returned ok=false"},
    };
    for (const auto& c : cases) {
        SidecarRun r;
        const auto answer = r.run(c.answer, c.err, c.status);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    SidecarRun r;
    const auto not_json = r.run("not json");
    ASSERT_FALSE(not_json);
    // What follows the prefix depends on the parser, so only the prefix is compared.
    EXPECT_TRUE(not_json.error().starts_with("Invalid speech-analysis sidecar JSON: "))
        << not_json.error();
    // This is well-formed JSON, yet a turn without `source_model_id` fails under the same prefix
    // as text that cannot be parsed. The missing confidence is not the cause, since the first test
    // accepts a turn without one.
    const auto turn_without_model =
        r.run(R"({"ok":true,"speaker_turns":[{"speaker_id":"S1","start_ms":0,"end_ms":1}]})");
    ASSERT_FALSE(turn_without_model);
    EXPECT_TRUE(turn_without_model.error().starts_with("Invalid speech-analysis sidecar JSON: "));

    // Set by hand because `r.run` would write a script and point the variable back at it. No
    // `nope.py` is ever created, and the error names the full path that was tried.
    r.home.set_env("WIM_DAX_SPEECH_ANALYSIS_SIDECAR", (r.home.root() / "nope.py").string());
    SidecarSpeechAnalysis analysis;
    const auto missing = analysis.run(r.samples, "a", "b", "c");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Speech-analysis sidecar not found at " + (r.home.root() / "nope.py").string());
}

TEST(SpeakerAlignment, AStandInSidecarLabelsAFileTranscription) {
    testing::TranscriptionFixture f;
    f.files_engine.home.set_env("WIM_DAX_SPEECH_ANALYSIS_PYTHON", "/usr/bin/python3");
    f.files_engine.home.set_env(
        "WIM_DAX_SPEECH_ANALYSIS_SIDECAR",
        stand_in(
            f.files_engine.home.root(),
            R"({"ok":true,"text":"","segments":[],"speaker_turns":[)"
            R"({"speaker_id":"SPEAKER_00","start_ms":0,"end_ms":1000,"source_model_id":"d"},)"
            R"({"speaker_id":"SPEAKER_01","start_ms":1000,"end_ms":2000,"source_model_id":"d"}]})")
            .string());
    // Replaces the fixture's scripted analysis, so the request passes through a real child
    // process.
    f.services.speech_analysis = std::make_shared<SidecarSpeechAnalysis>();
    f.engine_says("one two three four");
    const auto result = f.transcribe(testing::speech_wav(), "current_dictation_engine", "pyannote");
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->segments.empty()) << "no timing with speakers wanted";
    // The words come from the engine, as the sidecar's own text is empty. The two turns last 1000
    // ms each, and the four untimed words come out two to each speaker.
    EXPECT_EQ(result->text, "SPEAKER_00: one two\nSPEAKER_01: three four");
    const std::string args = test::read_file(f.files_engine.home.root() / "args");
    EXPECT_NE(args.find("--asr-model\ncurrent_dictation_engine\n--diarization-model\npyannote"),
              std::string::npos)
        << args;
}

}  // namespace
}  // namespace wim_dax::file_transcription
