// The DeepFilterNet runtime with a fake base interpreter named python3.11 first on PATH: it
// answers the version probe as the test asks, makes bin/python on "-m venv", and sleeps or
// fails on "-m pip"; the sidecar runs Debian's python3 with a stand-in df module.
#include "speech_analysis/denoise_runtime.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "audio_toolkit/wav_reader.h"
#include "audio_toolkit/wav_writer.h"
#include "commands/denoise/denoise_commands.h"
#include "core/storage/storage_paths.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/recording_opener.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The script logs "$0 $*" first, so a log line begins with the path of the interpreter that was
// called. For "-m venv --clear DIR" the directory is $4, and the script copies itself there as
// bin/python, so later steps reach the same fake under the environment's own path. Tools are named
// by their full /bin paths because the harness leaves just the fake's directory on PATH.
// FAKE_PROBE_EXIT applies to "-c" code starting with "import sys"; other "-c" code exits 0. With
// exec the sleep keeps the PID written just before.
constexpr const char* kFakePython = R"(#!/bin/sh
echo "$0 $*" >> "$FAKE_PYTHON_LOG"
if [ "$1" = "-c" ]; then
  case "$2" in import\ sys*) exit "${FAKE_PROBE_EXIT:-0}";; esac
  exit 0
fi
if [ "$2" = "venv" ]; then
  /bin/rm -rf "$4" && /bin/mkdir -p "$4/bin" && /bin/cp "$0" "$4/bin/python"
  exit 0
fi
if [ "$2" = "pip" ]; then
  echo $$ > "$FAKE_PIP_PID"
  if [ -n "$FAKE_PIP_SLEEP" ]; then exec /bin/sleep "$FAKE_PIP_SLEEP"; fi
  exit "${FAKE_PIP_EXIT:-0}"
fi
exit 0
)";

struct DenoiseHarness {
    DenoiseHarness() {
        fs::create_directories(bin);
        test::write_file(bin / "python3.11", kFakePython);
        fs::permissions(bin / "python3.11", fs::perms::owner_all);
        // Replaces PATH instead of extending it, so a Python installed on the test machine is not
        // found through it.
        home.set_env("PATH", bin.string());
        home.set_env("FAKE_PYTHON_LOG", (home.root() / "python.log").string());
        home.set_env("FAKE_PIP_PID", pid_file.string());
        home.set_env("WIM_DAX_RESOURCE_DIR", WIM_DAX_SOURCE_ROOT);
    }
    fs::path runtime() const { return *core::app_data_dir() / "models" / "denoise-runtime"; }
    fs::path python() const { return runtime() / ".venv" / "bin" / "python"; }
    fs::path marker() const { return runtime() / "denoise-runtime.version"; }

    // Must stay the first member: bin and pid_file are initialised from home.root(), and members
    // are initialised in the order they are declared.
    test::TempHome home;
    fs::path bin = home.root() / "fake-bin";
    fs::path pid_file = home.root() / "pip.pid";
};

// Polls every 10 ms for up to 60 s and returns false on timeout. An existing but empty file does
// not count: the shell creates the file when it opens the redirection, before echo writes the PID,
// and reading it in between would hand std::stoi an empty string, which throws.
bool wait_for_file(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(path) || fs::file_size(path) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(DenoiseRuntime, InstalledByOverrideOrByTheCurrentMarker) {
    struct Case {
        std::string name;
        bool interpreter;
        std::string marker;
        bool installed;
    };
    const std::vector<Case> cases{
        {"marker with a line feed", true, std::string(kDenoiseRuntimeMarker) + "\n", true},
        {"another torch version", true,
         "denoise-runtime-v2|torch==2.1.0|torchaudio==2.1.0|deepfilternet[soundfile]==0.5.6\n",
         false},
        {"interpreter missing", false, std::string(kDenoiseRuntimeMarker) + "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case gives a new home, so a marker or interpreter written for one case
        // cannot decide the next.
        DenoiseHarness h;
        test::write_file(h.marker(), c.marker);
        if (c.interpreter) {
            test::write_file(h.python(), "");
        }
        EXPECT_EQ(is_denoise_runtime_installed(), c.installed);
    }
    // This home has neither marker nor interpreter, and no marker is written later, so the final
    // true result comes from the override alone. An override naming a missing file does not count
    // as installed; an empty file is enough.
    DenoiseHarness h;
    EXPECT_FALSE(is_denoise_runtime_installed());
    h.home.set_env("WIM_DAX_DENOISE_PYTHON", (h.home.root() / "missing").string());
    EXPECT_FALSE(is_denoise_runtime_installed());
    test::write_file(h.home.root() / "python", "");
    h.home.set_env("WIM_DAX_DENOISE_PYTHON", (h.home.root() / "python").string());
    EXPECT_TRUE(is_denoise_runtime_installed());
    EXPECT_EQ(ensure_denoise_runtime(), h.home.root() / "python");
}

TEST(DenoiseRuntime, SetupBuildsTheEnvironmentAndWritesTheMarkerLast) {
    DenoiseHarness h;
    DenoiseSetupSlot slot;
    const auto prepared = slot.prepare();
    ASSERT_TRUE(prepared) << prepared.error();
    // The marker is compared byte for byte, line feed included, which is the form the first case
    // of the previous test accepts.
    EXPECT_EQ(test::read_file(h.marker()), std::string(kDenoiseRuntimeMarker) + "\n");
    EXPECT_TRUE(is_denoise_runtime_installed());
    const std::string log = test::read_file(h.home.root() / "python.log");
    const std::string python = h.python().string();
    // These are fragments searched for anywhere in the log, so the loop proves that the steps ran
    // but not their order. The first begins with the base interpreter, the other two with the
    // environment's own python: packages are installed and imported inside the new environment.
    // The last fragment is just the start of the import check's code.
    for (const std::string expected :
         {(h.bin / "python3.11").string() + " -m venv --clear " + (h.runtime() / ".venv").string(),
          python + " -m pip install --disable-pip-version-check --no-input --require-hashes -r " +
              (fs::path(WIM_DAX_SOURCE_ROOT) / "resources/python/locks/denoise.lock").string(),
          python + " -c from df.enhance import init_df"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    }
}

TEST(DenoiseRuntime, CancelStopsTheRunningStepAndFreesTheSlot) {
    DenoiseHarness h;
    h.home.set_env("FAKE_PIP_SLEEP", "120");
    DenoiseSetupSlot slot;
    // The slot is declared before the future and so outlives it. A future from std::async waits in
    // its destructor, so an assertion that leaves the test early still blocks until prepare()
    // returns.
    auto first = std::async(std::launch::async, [&] { return slot.prepare(); });
    // Cancelling before this point could hit an earlier step; a filled PID file shows that the pip
    // step is the one running.
    ASSERT_TRUE(wait_for_file(h.pid_file));
    const pid_t pip = std::stoi(test::read_file(h.pid_file));

    // The first call still holds the slot, so this one is refused instead of waiting its turn.
    const auto second = slot.prepare();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "DeepFilterNet setup is already running.");

    const auto asked = std::chrono::steady_clock::now();
    slot.cancel();
    const auto result = first.get();
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "DeepFilterNet setup cancelled.");
    EXPECT_LT(took, 10s) << "a hang guard: the pip step sleeps two minutes";
    // Signal 0 delivers nothing and just tests whether the PID exists. A killed child that nobody
    // has waited for still exists as a zombie, so this needs the process to be reaped as well as
    // stopped.
    EXPECT_NE(::kill(pip, 0), 0) << "the pip step is gone";
    EXPECT_FALSE(fs::exists(h.marker()));
    EXPECT_FALSE(slot.running());
    slot.cancel();  // nothing running: nothing happens
}

TEST(DenoiseRuntime, SetupFailuresHaveTheirTexts) {
    {
        SCOPED_TRACE("only a 3.12 on PATH");
        DenoiseHarness h;
        // The fake answers each version probe with 1, so the one interpreter on PATH is turned
        // down and setup ends before an environment is made.
        h.home.set_env("FAKE_PROBE_EXIT", "1");
        const auto result = DenoiseSetupSlot().prepare();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  "Could not find a supported Python 3.8-3.11 interpreter to set up the "
                  "DeepFilterNet runtime. Install Python 3.11 (e.g. `sudo apt install "
                  "python3.11-venv`) and try again.");
    }
    {
        SCOPED_TRACE("pip failing quietly");
        DenoiseHarness h;
        h.home.set_env("FAKE_PIP_EXIT", "1");
        const auto result = DenoiseSetupSlot().prepare();
        ASSERT_FALSE(result);
        // The fake prints nothing before it exits, so the step name and the exit status are all
        // the text can report.
        EXPECT_EQ(result.error(), "Denoise runtime 'pip' step failed: exit status: 1");
        EXPECT_FALSE(fs::exists(h.marker()));
    }
}

TEST(DenoiseRuntime, EnhancementWaitsForARunningSetupAndUsesIt) {
    DenoiseHarness h;
    // Half a second in pip keeps the setup unfinished while ensure_denoise_runtime() is called
    // from this thread.
    h.home.set_env("FAKE_PIP_SLEEP", "0.5");
    DenoiseSetupSlot slot;
    auto setup = std::async(std::launch::async, [&] { return slot.prepare(); });
    ASSERT_TRUE(wait_for_file(h.pid_file));
    const auto python = ensure_denoise_runtime();
    ASSERT_TRUE(setup.get());
    ASSERT_TRUE(python) << python.error();
    EXPECT_EQ(*python, h.python());
    const std::string log = test::read_file(h.home.root() / "python.log");
    // The first and last match share a position when there is no second match; a second build
    // would add a later "venv --clear" line and move rfind past find.
    EXPECT_EQ(log.find("venv --clear"), log.rfind("venv --clear")) << "built once";
}

TEST(DenoiseRuntime, SidecarWritesTheEnhancedFile) {
    test::TempHome home;
    home.set_env("WIM_DAX_DENOISE_PYTHON", "/usr/bin/python3");
    home.set_env("WIM_DAX_RESOURCE_DIR", WIM_DAX_SOURCE_ROOT);
    home.set_env("PYTHONPATH", WIM_DAX_DENOISE_STUBS);
    const fs::path input = home.root() / "in.wav";
    const fs::path output = home.root() / "out.wav";
    // 4800 samples at 48000 Hz make 0.1 s of sound at a constant 0.5.
    ASSERT_TRUE(audio_toolkit::write_wav_file(input, std::vector<float>(4800, 0.5f), 48000));

    const auto enhanced = run_deepfilternet_sidecar(input, output);

    ASSERT_TRUE(enhanced) << enhanced.error();
    auto reader = audio_toolkit::WavReader::open_file(output);
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader->spec().sample_rate, 48000u);
    EXPECT_EQ(reader->total_samples(), 4800u);
    // On a 16-bit scale of 32768 the input level 0.5 is 16384, and the expected sample is half of
    // that, 8192. An output that merely copied the input would fail here.
    EXPECT_EQ(reader->read_int(), 16384 / 2);

    const fs::path quiet = home.root() / "quiet.py";
    // This sidecar ends normally without writing anything, so a clean exit is not enough: the
    // output file has to exist. The call below names a new output path, since out.wav is already
    // there from the first run.
    test::write_file(quiet, "import sys\n");
    home.set_env("WIM_DAX_DENOISE_SIDECAR", quiet.string());
    const auto nothing = run_deepfilternet_sidecar(input, home.root() / "none.wav");
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), "DeepFilterNet produced no output file.");
}

using test::RecordingOpener;

TEST(DenoiseRuntime, RevealRefusesAMissingFileAndStartsNothing) {
    test::TempHome home;
    RecordingOpener opener;
    const fs::path missing = home.root() / "enhanced.wav";
    const auto refused = commands::denoise::reveal_enhanced_audio(opener, missing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "File not found: " + missing.string());
    EXPECT_TRUE(opener.revealed.empty());

    // The same path now exists. Four bytes are no valid WAV file, so revealing depends on the file
    // being there and not on its content.
    test::write_file(missing, "RIFF");
    ASSERT_TRUE(commands::denoise::reveal_enhanced_audio(opener, missing));
    EXPECT_EQ(opener.revealed, std::vector<fs::path>{missing});
}

}  // namespace
}  // namespace wim_dax::speech_analysis
