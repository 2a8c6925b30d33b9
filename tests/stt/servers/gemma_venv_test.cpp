// The Gemma audio environment with a fake interpreter that passes the version probe, makes the
// environment with a copy of itself, logs every command line and exits as scripted; pip never
// runs.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "stt/servers/gemma_venv.h"
#include "stt/servers/python_server.h"
#include "support/build_paths.h"

namespace wim_dax::stt::servers {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The arguments select the branch: "-c" is the version probe, "-m venv --clear DIR" has the folder
// as its fourth argument, and anything else counts as pip. Since the script copies itself to
// DIR/bin/python and logs $0, the log shows which of the two interpreters ran each step.
constexpr const char* kFakePython = R"(#!/bin/sh
echo "$0 $*" >> "$FAKE_PYTHON_LOG"
if [ "$1" = "-c" ]; then exit "${FAKE_PROBE_EXIT:-0}"; fi
if [ "$2" = "venv" ]; then
  /bin/rm -rf "$4" && /bin/mkdir -p "$4/bin" && /bin/cp "$0" "$4/bin/python"
  exit "${FAKE_VENV_EXIT:-0}"
fi
exit "${FAKE_PIP_EXIT:-0}"
)";

struct VenvHarness {
    VenvHarness() {
        python = home.root() / "fake-python3.11";
        std::ofstream(python) << kFakePython;
        fs::permissions(python, fs::perms::owner_all);
        // Padded with blanks on purpose: the tests expect commands that start with the bare path,
        // so the setting has to be trimmed.
        home.set_env("WIM_DAX_GEMMA_AUDIO_PYTHON", "  " + python.string() + "  ");
        home.set_env("FAKE_PYTHON_LOG", log.string());
        home.set_env("WIM_DAX_RESOURCE_DIR", fs::path(WIM_DAX_SOURCE_DIR).string());
        venv = *core::app_data_dir() / "gemma-audio-venv";
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        std::istringstream text(slurp(log));
        std::string line;
        while (std::getline(text, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    test::TempHome home;
    fs::path python;
    // Its initialiser reads home, so it has to stay declared after it.
    fs::path log = home.root() / "python.log";
    fs::path venv;
};

// The one pip step: the hash lock, nothing else.
std::string locked_install() {
    // The same folder the harness sets as WIM_DAX_RESOURCE_DIR, so the path matches the one in the
    // logged command.
    return "-m pip install --disable-pip-version-check --no-input --require-hashes -r " +
           (fs::path(WIM_DAX_SOURCE_DIR) / "resources/python/locks/gemma-audio.lock").string();
}

TEST(GemmaVenv, CurrentMarkerWithTrailingNewlineNeedsNoBuild) {
    VenvHarness v;
    fs::create_directories(v.venv / "bin");
    // An empty file is enough, because nothing may run it; the empty command log below confirms
    // that.
    std::ofstream(v.venv / "bin" / "python") << "";
    std::ofstream(v.venv / "gemma-audio.version") << kGemmaAudioVenvMarker << "\n";

    EXPECT_TRUE(gemma_audio_venv_ready());
    EXPECT_EQ(ensure_gemma_audio_venv(), v.venv / "bin" / "python");
    EXPECT_TRUE(v.commands().empty());
}

TEST(GemmaVenv, OtherMarkerRebuildsFromScratchWithTheLockedPackages) {
    VenvHarness v;
    fs::create_directories(v.venv / "bin");
    std::ofstream(v.venv / "bin" / "python") << "";
    // The interpreter exists, so the marker alone makes this environment out of date.
    std::ofstream(v.venv / "gemma-audio.version") << "gemma-audio-runtime-old";
    EXPECT_FALSE(gemma_audio_venv_ready());

    const auto python = ensure_gemma_audio_venv();

    ASSERT_TRUE(python) << python.error();
    const fs::path inner = v.venv / "bin" / "python";
    EXPECT_EQ(*python, inner);
    const std::string base = v.python.string();
    // The order and the interpreter both matter: the configured Python answers the probe and
    // creates the folder, then the new environment's own Python installs into it.
    EXPECT_EQ(v.commands(),
              (std::vector<std::string>{
                  base + " -c import sys; raise SystemExit(0 if sys.version_info[:2] == (3, 11) "
                         "else 1)",
                  base + " -m venv --clear " + v.venv.string(),
                  inner.string() + " " + locked_install()}));
    // Compared exactly: the marker is written without a newline, although the reader accepts one,
    // as the first test shows.
    EXPECT_EQ(slurp(v.venv / "gemma-audio.version"), kGemmaAudioVenvMarker);
    EXPECT_TRUE(gemma_audio_venv_ready());
}

TEST(GemmaVenv, EachFailedStepHasItsTextAndLeavesNoMarker) {
    struct Case {
        const char* variable;
        const char* value;
        std::string error;
    };
    // Each case makes one step fail. The interpreter's path is known only once a harness exists,
    // so the text holds {python} in its place.
    const Case cases[] = {
        {"FAKE_VENV_EXIT", "2", "Failed to create Gemma audio venv with {python} (exit status 2)."},
        {"FAKE_PIP_EXIT", "3",
         "Gemma audio environment setup failed while running '" + locked_install() +
             "' (exit status 3)."},
        {"WIM_DAX_RESOURCE_DIR", "/nonexistent",
         "The hash lock of the Gemma audio environment is missing: "
         "/nonexistent/resources/python/locks/gemma-audio.lock"},
    };
    for (const auto& c : cases) {
        VenvHarness v;
        // Set after the harness is built, because its constructor sets WIM_DAX_RESOURCE_DIR too
        // and would overwrite the value of the third case.
        v.home.set_env(c.variable, c.value);
        const auto python = ensure_gemma_audio_venv();
        ASSERT_FALSE(python) << c.variable;
        std::string expected = c.error;
        if (const auto at = expected.find("{python}"); at != std::string::npos) {
            // 8 is the length of "{python}".
            expected.replace(at, 8, v.python.string());
        }
        EXPECT_EQ(python.error(), expected);
        // When the venv step fails, the script has already copied an interpreter into the folder;
        // only the absent marker keeps that half-made environment from counting as ready.
        EXPECT_FALSE(fs::exists(v.venv / "gemma-audio.version"));
    }
}

TEST(GemmaVenv, NoPythonThreeElevenIsReported) {
    VenvHarness v;
    v.home.set_env("FAKE_PROBE_EXIT", "1");
    // The configured interpreter fails its probe, so the search goes on to PATH. Limiting PATH to
    // the temporary folder keeps a Python 3.11 installed on the machine from being found.
    v.home.set_env("PATH", v.home.root().string());
    const auto python = ensure_gemma_audio_venv();
    ASSERT_FALSE(python);
    EXPECT_EQ(python.error(),
              "Gemma audio requires Python 3.11 on PATH (or WIM_DAX_GEMMA_AUDIO_PYTHON set).");
}

}  // namespace
}  // namespace wim_dax::stt::servers
