// The analysis run with a fake interpreter (a shell script that records its command line, its
// environment and the recording's mode, then answers as the test asks), its output contract,
// the speaker segments of turns, and the WAV writer it hands the samples through.
#include "speech_analysis/speech_analysis_run.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio_toolkit/wav_reader.h"
#include "audio_toolkit/wav_writer.h"
#include "core/storage/storage_paths.h"
#include "platform/secrets/memory_secret_store.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "stt/servers/gemma_venv.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;

// $1 is the script, $3 the recording.
constexpr const char* kFakePython = R"(#!/bin/sh
record="$FAKE_RECORD_DIR"
printf '%s\n' "$0" "$@" > "$record/argv"
/usr/bin/stat -c %a "$3" > "$record/wav-mode"
/bin/cp "$3" "$record/seen.wav"
/usr/bin/env > "$record/env"
if [ -n "$FAKE_STDERR" ]; then printf '%s' "$FAKE_STDERR" >&2; fi
/bin/cat "$record/answer"
exit "${FAKE_EXIT:-0}"
)";

struct RunHarness {
    RunHarness() {
        fs::create_directories(record);
        fs::create_directories(temp);
        python = home.root() / "fake-python";
        test::write_file(python, kFakePython);
        fs::permissions(python, fs::perms::owner_all);
        home.set_env("FAKE_RECORD_DIR", record.string());
        home.set_env("TMPDIR", temp.string());
        answer(R"({"ok":true})");
    }
    void answer(std::string_view text) const { test::write_file(record / "answer", text); }
    // An interpreter for the fallback case.
    void use_override() { home.set_env("WIM_DAX_SPEECH_ANALYSIS_PYTHON", python.string()); }
    void install_venv(const fs::path& venv, const fs::path& marker, std::string_view text) const {
        fs::create_directories(venv / "bin");
        fs::copy_file(python, venv / "bin" / "python");
        test::write_file(marker, text);
    }
    std::expected<SpeechAnalysisRunResult, std::string> run(
        const std::string& asr = "current_dictation_engine",
        const std::string& diar = "no_speaker_labels", const std::string& emotion = "no_emotion",
        secrets::SecretStore* secrets = nullptr) const {
        return run_with({.secrets = secrets}, asr, diar, emotion);
    }
    std::expected<SpeechAnalysisRunResult, std::string> run_with(
        const SpeechAnalysisRunServices& services,
        const std::string& asr = "current_dictation_engine",
        const std::string& diar = "no_speaker_labels",
        const std::string& emotion = "no_emotion") const {
        return run_speech_analysis_sidecar(services, samples, asr, diar, emotion);
    }
    std::vector<std::string> argv() const {
        std::vector<std::string> lines;
        std::istringstream text(test::read_file(record / "argv"));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::string env_value(std::string_view name) const {
        std::istringstream text(test::read_file(record / "env"));
        for (std::string line; std::getline(text, line);) {
            if (line.starts_with(std::string(name) + "=")) {
                return line.substr(name.size() + 1);
            }
        }
        return "<unset>";
    }
    // No recording is left in either temporary folder.
    bool temp_is_empty() const {
        for (const fs::path& dir : {temp, home.runtime_dir()})
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().filename().string().starts_with("wim-dax-"))
                    return false;
        return true;
    }

    test::TempHome home;
    fs::path record = home.root() / "record";
    fs::path temp = home.root() / "tmp";
    fs::path python;
    std::vector<float> samples = std::vector<float>(1600, 0.5f);
};

TEST(SpeechAnalysisRun, InterpreterFollowsTheModelsRuntime) {
    for (const char* gemma : {"gemma4-e2b-audio", "gemma4-e4b-audio", "gemma4-e2b-audio-mlx"}) {
        SCOPED_TRACE(gemma);
        RunHarness h;
        const fs::path venv = *core::app_data_dir() / "gemma-audio-venv";
        h.install_venv(venv, venv / "gemma-audio.version", stt::servers::kGemmaAudioVenvMarker);
        // The Gemma environment wins even over the runtime a selected diarization model needs.
        const auto result = h.run(gemma, "pyannote-3-1");
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(h.argv().front(), (venv / "bin" / "python").string());
    }
    {
        SCOPED_TRACE("mlx models use a prepared mlx-audio environment");
        RunHarness h;
        const fs::path venv = *core::app_data_dir() / "mlx-audio-venv";
        h.install_venv(venv, venv / "mlx-audio.version", kMlxAudioRuntimeText);
        ASSERT_TRUE(h.run("current_dictation_engine", "mlx-sortformer-4spk-v1"));
        EXPECT_EQ(h.argv().front(), (venv / "bin" / "python").string());
    }
    {
        SCOPED_TRACE("python models use the speech-analysis runtime");
        RunHarness h;
        const fs::path venv = *core::app_data_dir() / "speech-analysis-venv";
        h.install_venv(venv, venv / "speech-analysis.version", kSpeechAnalysisRuntimeVersion);
        ASSERT_TRUE(
            h.run("current_dictation_engine", "no_speaker_labels", "emotion2vec-plus-large"));
        EXPECT_EQ(h.argv().front(), (venv / "bin" / "python").string());
    }
    {
        SCOPED_TRACE("built-ins use the override");
        RunHarness h;
        h.use_override();
        ASSERT_TRUE(h.run());
        EXPECT_EQ(h.argv().front(), h.python.string());
    }
    {
        SCOPED_TRACE("built-ins without the override look in ./.venv");
        RunHarness h;
        const auto result = h.run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  "Speech-analysis Python runtime not found at " +
                      (fs::current_path() / ".venv" / "bin" / "python").string() +
                      ". Wim Dax will normally install the managed runtime automatically; set "
                      "WIM_DAX_SPEECH_ANALYSIS_PYTHON only for local experiments.");
        EXPECT_TRUE(h.temp_is_empty());
    }
}

TEST(SpeechAnalysisRun, ChildGetsItsCommandLineEnvironmentAndAPrivateRecording) {
    RunHarness h;
    h.use_override();
    secrets::MemorySecretStore secrets;
    ASSERT_TRUE(secrets.set("hugging_face:hub_token", "hf_stored_token"));

    const auto result = h.run("asr-x", "diar-y", "no_emotion", &secrets);

    ASSERT_TRUE(result) << result.error();
    const auto argv = h.argv();
    ASSERT_EQ(argv.size(), 10u);
    const fs::path script =
        *core::app_data_dir() / "speech-analysis-runtime" / "speech_analysis_sidecar.py";
    EXPECT_EQ(argv[1], script.string());
    EXPECT_EQ(argv[2], "--audio");
    // In the session's own folder, not the shared temporary one.
    EXPECT_TRUE(argv[3].starts_with((h.home.runtime_dir() / "wim-dax-speech-analysis-").string()))
        << argv[3];
    EXPECT_TRUE(argv[3].ends_with(".wav"));
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 4, argv.end()),
              (std::vector<std::string>{"--asr-model", "asr-x", "--diarization-model", "diar-y",
                                        "--emotion-model", "no_emotion"}));
    EXPECT_EQ(test::read_file(script), kSpeechAnalysisSidecarScript);
    EXPECT_EQ(test::read_file(h.record / "wav-mode"), "600\n");
    EXPECT_FALSE(fs::exists(argv[3]));
    EXPECT_TRUE(h.temp_is_empty());
    EXPECT_EQ(h.env_value("HF_TOKEN"), "hf_stored_token");
    EXPECT_EQ(h.env_value("WIM_DAX_SPEECH_ANALYSIS_MODEL_ROOT"),
              core::speech_analysis_models_dir()->string());
    EXPECT_EQ(h.env_value("WIM_DAX_STT_MODEL_ROOT"), core::stt_models_dir()->string());
    EXPECT_EQ(h.env_value("PYTORCH_ENABLE_MPS_FALLBACK"), "1");
    EXPECT_EQ(h.env_value("TOKENIZERS_PARALLELISM"), "false");
    EXPECT_EQ(h.env_value("WIM_DAX_TESSALY_BIN"), "<unset>");

    auto wav = audio_toolkit::WavReader::open_file(h.record / "seen.wav");
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(wav->spec().sample_rate, 16000u);
    EXPECT_EQ(wav->total_samples(), 1600u);
}

TEST(SpeechAnalysisRun, AModelFolderThatCannotBeResolvedLeavesNoRecording) {
    const auto unresolvable = [] {
        return std::expected<fs::path, std::string>(std::unexpected(std::string("no folder")));
    };
    const struct {
        const char* name;
        SpeechAnalysisRunServices services;
        std::string error;
    } cases[] = {
        {"speech-analysis models",
         {.speech_analysis_models_dir = unresolvable},
         "Failed to resolve speech-analysis model directory: no folder"},
        {"speech-to-text models",
         {.stt_models_dir = unresolvable},
         "Failed to resolve STT model directory: no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunHarness h;
        h.use_override();
        const auto result = h.run_with(c.services);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(h.temp_is_empty()) << "the recording was never written";
        EXPECT_FALSE(fs::exists(h.record / "argv")) << "no child ran";
    }
}

TEST(SpeechAnalysisRun, ScriptIsRestoredWhenEditedAndLeftWhenEqual) {
    RunHarness h;
    h.use_override();
    ASSERT_TRUE(h.run());
    const fs::path script =
        *core::app_data_dir() / "speech-analysis-runtime" / "speech_analysis_sidecar.py";
    struct stat before {};
    ASSERT_EQ(::stat(script.c_str(), &before), 0);
    ASSERT_TRUE(h.run());
    struct stat same {};
    ASSERT_EQ(::stat(script.c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino) << "an equal copy is not rewritten";

    // The program carries the script byte for byte as it stands in the sources.
    EXPECT_EQ(kSpeechAnalysisSidecarScript,
              test::read_file(fs::path(WIM_DAX_SOURCE_ROOT) / "src" / "speech_analysis" /
                              "speech_analysis_sidecar.py"));
    test::write_file(script, "print('edited')\n");
    ASSERT_TRUE(h.run());
    EXPECT_EQ(test::read_file(script), kSpeechAnalysisSidecarScript);
    const auto leftovers =
        std::distance(fs::directory_iterator(script.parent_path()), fs::directory_iterator());
    EXPECT_EQ(leftovers, 1) << "no temporary sibling stays behind";

    h.home.set_env("WIM_DAX_SPEECH_ANALYSIS_SIDECAR", (h.home.root() / "nope.py").string());
    const auto missing = h.run();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "Speech-analysis sidecar not found at " + (h.home.root() / "nope.py").string());
    EXPECT_TRUE(h.temp_is_empty());
}

TEST(SpeechAnalysisRun, ChildOutcomesHaveTheirTexts) {
    struct Case {
        std::string name;
        std::string answer;
        std::string stderr_text;
        std::string exit;
        std::string error;  // starts with
    };
    const std::vector<Case> cases{
        {"stdout noise", "loading weights...\n{\"ok\":true}", "", "0",
         "Invalid speech-analysis sidecar JSON: "},
        {"exit 1 with empty stderr", "  half a line \n", "", "1",
         "Speech-analysis sidecar failed for ASR 'asr-x' and diarization 'diar-y': half a line"},
        {"exit 1 with stderr", "{}", "{\"ok\": false, \"error\": \"boom\"}\n", "1",
         "Speech-analysis sidecar failed for ASR 'asr-x' and diarization 'diar-y': "
         "{\"ok\": false, \"error\": \"boom\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunHarness h;
        h.use_override();
        h.answer(c.answer);
        h.home.set_env("FAKE_STDERR", c.stderr_text);
        h.home.set_env("FAKE_EXIT", c.exit);
        const auto result = h.run("asr-x", "diar-y");
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
        if (c.exit != "0") {
            EXPECT_EQ(result.error(), c.error);
        }
        EXPECT_TRUE(h.temp_is_empty());
    }
}

TEST(SpeechAnalysisRun, OutputContract) {
    const auto only_ok = read_speech_analysis_output(" {\"ok\":true} \n");
    ASSERT_TRUE(only_ok) << only_ok.error();
    EXPECT_EQ(only_ok->text, "");
    EXPECT_TRUE(only_ok->segments.empty());
    EXPECT_TRUE(only_ok->speaker_turns.empty());
    EXPECT_FALSE(only_ok->emotion);

    const auto full = read_speech_analysis_output(
        R"({"ok":true,"text":"hi","segments":null,"device":"cpu","speaker_turns":[)"
        R"({"speaker_id":"A","start_ms":0,"end_ms":10,"source_model_id":"pyannote-3-1"},)"
        R"({"speaker_id":"B","start_ms":10,"end_ms":20,"confidence":0.5,"source_model_id":"x"}],)"
        R"("emotion":{"source_model_id":"e","top_label":"happy","top_score":0.9,)"
        R"("scores":[{"label":"happy","score":0.9}]}})");
    ASSERT_TRUE(full) << full.error();
    ASSERT_EQ(full->speaker_turns.size(), 2u);
    EXPECT_EQ(full->speaker_turns[0].confidence, std::nullopt);
    EXPECT_EQ(full->speaker_turns[0].source_model_id, "pyannote-3-1");
    EXPECT_EQ(full->speaker_turns[1].confidence, 0.5f);
    ASSERT_TRUE(full->emotion);
    EXPECT_EQ(full->emotion->top_label, "happy");

    const std::vector<std::pair<std::string, std::string>> failures{
        {R"({"ok":false})", "Speech-analysis sidecar returned ok=false"},
        {R"({"ok":false,"error":"pyannote-3-1 requires Hugging Face authentication"})",
         "pyannote-3-1 requires Hugging Face authentication"},
    };
    for (const auto& [output, error] : failures) {
        EXPECT_EQ(read_speech_analysis_output(output).error(), error);
    }
    for (const std::string output :
         {R"({"ok":true,"speaker_turns":[{"speaker_id":"A","start_ms":0,"end_ms":1}]})",
          R"({"ok":true,"emotion":{"source_model_id":"e","top_label":"x","scores":[]}})",
          R"({"ok":true} {"ok":true})", R"({"text":"no ok"})"}) {
        const auto result = read_speech_analysis_output(output);
        ASSERT_FALSE(result) << output;
        EXPECT_TRUE(result.error().starts_with("Invalid speech-analysis sidecar JSON: "))
            << result.error();
    }
}

SpeakerTurn turn(std::string id, std::uint64_t start, std::uint64_t end,
                 std::optional<float> confidence = std::nullopt) {
    return {.speaker_id = std::move(id),
            .start_ms = start,
            .end_ms = end,
            .confidence = confidence,
            .source_model_id = "m"};
}

TEST(SpeakerSegments, WordsAreSharedByTurnLength) {
    struct Case {
        std::string name;
        std::vector<SpeakerTurn> turns;
        std::string text;
        std::vector<history::SpeakerLabeledSegment> expected;
    };
    constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases{
        {"neighbours merge",
         {turn("A", 0, 1000), turn("A", 1000, 2000), turn("B", 2000, 4000)},
         "w1 w2 w3 w4 w5 w6",
         {{"A", 0, 2000, "w1 w2 w3", std::nullopt}, {"B", 2000, 4000, "w4 w5 w6", std::nullopt}}},
        {"empty transcript",
         {turn("A", 0, 1000), turn("B", 1000, 3000)},
         "",
         {{"A", 0, 1000, "", std::nullopt}, {"B", 1000, 3000, "", std::nullopt}}},
        {"backwards turn dropped, confidence the larger, unsorted widening",
         {turn("A", 500, 900, 0.4f), turn("B", 900, 100), turn("A", 0, 600, 0.7f),
          turn("B", 1000, 1100)},
         "one\ttwo\xC2\xA0three\nfour",
         {{"A", 0, 900, "one two three", 0.7f}, {"B", 1000, 1100, "four", std::nullopt}}},
        {"confidence taken when the merged turn has none",
         {turn("A", 0, 10), turn("A", 10, 20, 0.3f)},
         "x",
         {{"A", 0, 20, "x", 0.3f}}},
        {"zero-length turns weigh one",
         {turn("A", 5, 5), turn("B", 6, 6)},
         "a b",
         {{"A", 5, 5, "a", std::nullopt}, {"B", 6, 6, "b", std::nullopt}}},
        // Product and sums stop at the largest value: W x max / max gives one word.
        {"sums saturate",
         {turn("A", 0, kMost), turn("B", 0, kMost), turn("C", 0, 1)},
         "a b c d",
         {{"A", 0, kMost, "a", std::nullopt},
          {"B", 0, kMost, "", std::nullopt},
          {"C", 0, 1, "b c d", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = speaker_segments_from_turns(c.turns, c.text);
        ASSERT_EQ(segments.size(), c.expected.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].speaker_id, c.expected[i].speaker_id) << i;
            EXPECT_EQ(segments[i].start_ms, c.expected[i].start_ms) << i;
            EXPECT_EQ(segments[i].end_ms, c.expected[i].end_ms) << i;
            EXPECT_EQ(segments[i].text, c.expected[i].text) << i;
            EXPECT_EQ(segments[i].confidence, c.expected[i].confidence) << i;
        }
    }
}

TEST(SpeakerSegments, WavSamplesAreClampedAndRoundedHalfAwayFromZero) {
    test::TempHome home;
    const std::vector<std::pair<float, std::int16_t>> cases{
        {1.5f, 32767},      {-1.5f, -32767}, {0.5f, 16384}, {-0.5f, -16384},
        {std::nanf(""), 0}, {0.0f, 0},       {1.0f, 32767},
    };
    std::vector<float> samples;
    for (const auto& [sample, _] : cases) {
        samples.push_back(sample);
    }
    const fs::path path = home.root() / "out.wav";
    ASSERT_TRUE(audio_toolkit::write_wav_file(path, samples, 16000));
    auto reader = audio_toolkit::WavReader::open_file(path);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->spec().channels, 1u);
    EXPECT_EQ(reader->spec().sample_rate, 16000u);
    for (const auto& [sample, expected] : cases) {
        const auto read = reader->read_int();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, expected) << sample;
    }
    const auto missing =
        audio_toolkit::write_wav_file(home.root() / "no" / "x.wav", samples, 16000);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Failed to write WAV '" +
                                            (home.root() / "no" / "x.wav").string() + "': "));
}

}  // namespace
}  // namespace wim_dax::speech_analysis
