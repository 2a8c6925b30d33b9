/*
 * Runs the sound generators against a shell script planted where the Python interpreter is
 * expected, and checks what the child received and how its failures are worded. The tests choose
 * the script's behaviour through GEN_STAND_IN before a run, then read the files it leaves beside
 * GEN_RECORD. Each run overwrites those files, so a check has to read them before the next run
 * starts. The last test differs: it gives the shipped script to the system Python through
 * run_supervised_child.
 */
#include "story_studio/creative_audio/creative_audio_generators.h"

#include <chrono>
#include <future>

#include "creative_audio_fixture.h"
#include "story_studio/creative_audio/process_failure_detail.h"
#include "story_studio/creative_audio/supervised_child.h"
#include "support/build_paths.h"
#include "tts/runtime_location.h"

namespace wim_dax::story_studio::creative_audio::testing {
namespace {

// Records what it was given beside $GEN_RECORD, then behaves as $GEN_STAND_IN says.
constexpr const char* kStandIn = R"(#!/bin/sh
printf '%s\n' "$@" > "$GEN_RECORD.argv"
pwd > "$GEN_RECORD.cwd"
env > "$GEN_RECORD.env"
cat > "$GEN_RECORD.stdin"
case "$GEN_STAND_IN" in
  lines) for i in 1 2 3 4 5 6 7 8 9 10; do echo "err $i" >&2; done; echo "out 1"; echo "out 2"; exit 1;;
  crlf) printf 'first\r\n   \r\n\r\nsecond\r\n' >&2; exit 2;;
  silent) exit 1;;
  signal) kill -9 $$;;
  flood) head -c 4000000 /dev/zero | tr '\0' a; head -c 4000000 /dev/zero | tr '\0' b >&2;;
  sleep) echo $$ > "$GEN_RECORD.pid"; exec sleep 60;;
esac
exit 0
)";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class CreativeAudioGenerators : public CreativeAudioTest {
protected:
    CreativeAudioGenerators() {
        home_.set_env("GEN_RECORD", record_.string());
        home_.set_env("GEN_STAND_IN", "ok");
        // Stands for a variable the runner is never told about. Finding it in the child's
        // environment shows that the runner adds to the inherited environment and does not replace
        // it.
        home_.set_env("GEN_INHERITED", "kept");
        wim_dax::test::write_file(venv_python_path(runtime_dir()), kStandIn);
        fs::permissions(venv_python_path(runtime_dir()), static_cast<fs::perms>(0755));
    }

    // The seconds, seed, prompt and output path reappear word for word in the expected command
    // lines, so a change here has to be made there too. Each call asks for a cancel flag of its
    // own.
    GenerationRequest request(StorySoundMode mode = StorySoundMode::Sfx) {
        return {.prompt = "rain on a tin roof",
                .mode = mode,
                .seconds = 3,
                .seed = 42,
                .output = home_.root() / "out.wav",
                .cancel = models::make_cancel_flag()};
    }

    // Returns "" for success, so comparing with "" asserts that the run succeeded. The chosen
    // behaviour stays set after the call and also applies to later runs in the same test.
    std::string sa3_error(const char* behaviour) {
        home_.set_env("GEN_STAND_IN", behaviour);
        const auto result = run_stable_audio3(runtime_dir(), request());
        return result ? std::string() : result.error();
    }

    // The speech runtime's Python is the stand-in; the model folder holds the five files.
    fs::path install_hf(std::string_view id) {
        const fs::path python = tts::speech_runtime_dir() / "speech-runtime/.venv/bin/python";
        wim_dax::test::write_file(python, kStandIn);
        fs::permissions(python, static_cast<fs::perms>(0755));
        wim_dax::test::write_file(*hf_creative_script_path(), "");
        const fs::path folder = creative_root() / id;
        // Taking the names from the spec keeps this model folder complete if the list of required
        // files changes.
        for (const auto file : hf_creative_spec(id)->required_files) {
            wim_dax::test::write_file(folder / file, "x");
        }
        return folder;
    }

    // The suffix includes its dot, as in ".argv".
    std::string recorded(const char* what) const {
        return wim_dax::test::read_file(record_.string() + what);
    }

    // Built from the base class's home_, which already exists at this point, and ready before the
    // constructor body above uses it.
    fs::path record_ = home_.root() / "gen";
};

TEST_F(CreativeAudioGenerators, StableAudio3CommandLineEnvironmentAndInput) {
    ASSERT_EQ(sa3_error("ok"), "") << "exit 0 without a file is success";
    // "$@" leaves out the program itself, so the list begins with the script. That path is
    // relative and resolves because the child runs in the runtime folder, which the next check
    // confirms.
    EXPECT_EQ(lines_of(recorded(".argv")),
              (std::vector<std::string>{"scripts/sa3_mlx.py", "--prompt", "rain on a tin roof",
                                        "--dit", "sm-sfx", "--decoder", "same-s", "--seconds", "3",
                                        "--steps", "8", "--cfg", "1.0", "--seed", "42", "--out",
                                        (home_.root() / "out.wav").string()}));
    EXPECT_EQ(recorded(".cwd"), runtime_dir().string() + "\n");
    EXPECT_EQ(recorded(".stdin"), "");
    const auto env = recorded(".env");
    // The newline in each pattern pins the end of the value, so "HF_HUB_OFFLINE=1" cannot be
    // satisfied by a longer value such as 10.
    for (const char* line :
         {"PYTHONUNBUFFERED=1\n", "HF_HUB_OFFLINE=1\n", "GEN_INHERITED=kept\n"}) {
        EXPECT_NE(env.find(line), std::string::npos) << line;
    }
    ASSERT_TRUE(run_stable_audio3(runtime_dir(), request(StorySoundMode::Ambience)));
    // Entry 4 is the value after --dit: script, --prompt, the prompt text, --dit, value. Ambience
    // uses the same model as sound effects.
    EXPECT_EQ(lines_of(recorded(".argv"))[4], "sm-sfx");
    ASSERT_TRUE(run_stable_audio3(runtime_dir(), request(StorySoundMode::Music)));
    EXPECT_EQ(lines_of(recorded(".argv"))[4], "sm-music");

    // The runs above left this record behind. It has to go first, or the final check could not
    // tell whether a refused mode had started a child.
    fs::remove(record_.string() + ".argv");
    for (const auto mode : {StorySoundMode::Song, StorySoundMode::Composition}) {
        const auto refused = run_stable_audio3(runtime_dir(), request(mode));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "Stable Audio 3 does not support this Studio mode.");
    }
    EXPECT_FALSE(fs::exists(record_.string() + ".argv")) << "no process was started";
}

TEST_F(CreativeAudioGenerators, FailuresAreExplainedInOneLine) {
    // "lines" shows that stderr wins over stdout and stops after eight lines; "crlf" that carriage
    // returns and blank lines vanish. "flood" writes 4,000,000 bytes to stdout and then as many to
    // stderr, far more than a pipe holds, so a runner that did not drain both while waiting would
    // hang. It exits 0, hence the empty error.
    const struct {
        const char* behaviour;
        std::string error;
    } cases[] = {
        {"lines", "Stable Audio 3 failed: err 1 err 2 err 3 err 4 err 5 err 6 err 7 err 8"},
        {"crlf", "Stable Audio 3 failed: first second"},
        {"silent", "Stable Audio 3 failed: process exited with exit status: 1"},
        {"signal", "Stable Audio 3 failed: process exited with signal: 9 (SIGKILL)"},
        {"flood", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sa3_error(c.behaviour), c.error) << c.behaviour;
    }
    EXPECT_EQ(process_failure_detail("", "only stdout\n", "exit status: 1"), "only stdout");
    // Output made only of white space counts as none, so the text falls back to the exit status.
    EXPECT_EQ(process_failure_detail("  \n\t\n", "", "exit status: 4"),
              "process exited with exit status: 4");
}

TEST_F(CreativeAudioGenerators, CancelKillsAndReapsTheChild) {
    home_.set_env("GEN_STAND_IN", "sleep");
    const fs::path pid_file = record_.string() + ".pid";
    const auto median = wim_dax::test::median_of_three("cancel times", [&] {
        // A file left from the previous round would end the wait below at once and supply the pid
        // of a child that is already gone.
        fs::remove(pid_file);
        auto run = request();
        auto running =
            std::async(std::launch::async, [&] { return run_stable_audio3(runtime_dir(), run); });
        // The shell creates the file before it writes the number, so existence alone is not
        // enough; the closing newline shows that the pid is complete.
        EXPECT_TRUE(wait_until([&] {
            return fs::exists(pid_file) && wim_dax::test::read_file(pid_file).ends_with("\n");
        }));
        const std::string child = wim_dax::test::read_file(pid_file);
        const auto took = time_cancel(run.cancel, running, "Sound generation was cancelled.");
        // The script replaces itself with sleep, so the recorded pid is the runner's direct child.
        // A killed child that nobody has waited for keeps its /proc entry as a zombie, so a
        // missing entry proves the reaping too.
        EXPECT_FALSE(fs::exists(fs::path("/proc") / child.substr(0, child.size() - 1)))
            << "the child was reaped before the runner returned";
        return took;
    });
    // Stable Audio 3 polls every 150 ms; a hang guard, far below the child's minute.
    EXPECT_LT(median, std::chrono::seconds(3));
}

TEST_F(CreativeAudioGenerators, HuggingFaceCommandLineAndTexts) {
    const auto& musicgen = *hf_creative_spec("musicgen-small");
    const fs::path nowhere = creative_root() / "musicgen-small";
    // Neither the runtime nor the model exists yet, and the runtime is the one reported. After
    // install_hf below adds the runtime but a different model, the same call complains about the
    // model instead.
    EXPECT_EQ(run_hf_text_to_audio(musicgen, "MusicGen Small", nowhere, request()).error(),
              "MusicGen Small is missing the bundled PyTorch runtime. Download it from "
              "Creative Audio Models first.");
    const fs::path folder = install_hf("audioldm2-music");
    EXPECT_EQ(run_hf_text_to_audio(musicgen, "MusicGen Small", nowhere, request()).error(),
              "MusicGen Small is not installed yet. Download it from Creative Audio Models first.");

    ASSERT_TRUE(run_hf_text_to_audio(*hf_creative_spec("audioldm2-music"), "AudioLDM 2 Music",
                                     folder, request(StorySoundMode::Music)));
    EXPECT_EQ(lines_of(recorded(".argv")),
              (std::vector<std::string>{
                  hf_creative_script_path()->string(), "--backend", "audioldm2", "--prompt",
                  "rain on a tin roof", "--mode", "music", "--model-dir", folder.string(),
                  "--seconds", "3", "--seed", "42", "--out", (home_.root() / "out.wav").string()}));
    EXPECT_EQ(recorded(".cwd"), hf_creative_runtime_dir()->string() + "\n");
    EXPECT_NE(recorded(".env").find("HF_HUB_OFFLINE=1\n"), std::string::npos);

    const fs::path small = install_hf("musicgen-small");
    ASSERT_TRUE(run_hf_text_to_audio(musicgen, "MusicGen Small", small, request()));
    // Entry 2 is the value after --backend. It comes from the spec and is not the model id:
    // musicgen-small runs as musicgen.
    EXPECT_EQ(lines_of(recorded(".argv"))[2], "musicgen");

    home_.set_env("GEN_STAND_IN", "crlf");
    EXPECT_EQ(run_hf_text_to_audio(*hf_creative_spec("audioldm2"), "AudioLDM 2", folder, request())
                  .error(),
              "AudioLDM 2 failed: first second");

    // The interpreter still exists but can no longer be executed, so the run gets past the
    // installation checks and fails at the start of the process.
    fs::permissions(tts::speech_runtime_dir() / "speech-runtime/.venv/bin/python",
                    static_cast<fs::perms>(0644));
    const auto unstartable = run_hf_text_to_audio(musicgen, "MusicGen Small", small, request());
    ASSERT_FALSE(unstartable);
    EXPECT_TRUE(unstartable.error().starts_with("Failed to start MusicGen Small: "))
        << unstartable.error();
}

TEST_F(CreativeAudioGenerators, TheShippedScriptExplainsAMissingModelFileInOneLine) {
    const fs::path model = home_.root() / "empty-model";
    fs::create_directories(model);
    // Uses the system interpreter directly, so no speech runtime has to be installed. The name
    // given here becomes the start of the error text.
    const auto result = run_supervised_child({
        .name = "MusicGen Small",
        .program = "/usr/bin/python3",
        .arguments = {std::string(SHIPPED_HF_SCRIPT), "--backend", "musicgen", "--prompt", "a beat",
                      "--mode", "music", "--model-dir", model.string(), "--seconds", "2", "--seed",
                      "1", "--out", (home_.root() / "x.wav").string()},
        .working_dir = home_.root(),
        .environment = {},
        .poll_interval = std::chrono::milliseconds(50),
        .cancel = nullptr,
        .cancelled_message = "",
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "MusicGen Small failed: The model folder is missing config.json.");
}

}  // namespace
}  // namespace wim_dax::story_studio::creative_audio::testing
