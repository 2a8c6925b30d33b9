// The speech-analysis runtime built with a fake base interpreter named python3.11 first on PATH:
// it answers the version probe, makes bin/python on "-m venv", logs every command line, and
// fails or sleeps on "-m pip" as the test asks. One case runs Debian's real Python offline.
#include "speech_analysis/speech_analysis_venv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "core/storage/storage_paths.h"
#include "support/build_paths.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFakePython = R"(#!/bin/sh
echo "$0 $*" >> "$FAKE_PYTHON_LOG"
if [ "$1" = "-c" ]; then exit 0; fi
if [ "$2" = "venv" ]; then
  /bin/rm -rf "$4" && /bin/mkdir -p "$4/bin" && /bin/cp "$0" "$4/bin/python"
  exit 0
fi
if [ "$2" = "pip" ]; then
  if [ -n "$FAKE_PIP_SLEEP" ]; then /bin/sleep "$FAKE_PIP_SLEEP"; fi
  exit "${FAKE_PIP_EXIT:-0}"
fi
exit 0
)";

struct RuntimeHarness {
    RuntimeHarness() {
        fs::create_directories(bin);
        test::write_file(bin / "python3.11", kFakePython);
        fs::permissions(bin / "python3.11", fs::perms::owner_all);
        home.set_env("PATH", bin.string());
        home.set_env("FAKE_PYTHON_LOG", log.string());
        home.set_env("WIM_DAX_RESOURCE_DIR", std::string(WIM_DAX_SOURCE_ROOT));
    }
    static fs::path lock() {
        return fs::path(WIM_DAX_SOURCE_ROOT) / "resources/python/locks/speech-analysis.lock";
    }
    // The one pip step, shown as its failure names it.
    static std::string install() {
        return "-m pip install --disable-pip-version-check --no-input --require-hashes -r " +
               lock().string();
    }
    // The command lines, without the version probes.
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        std::istringstream text(test::read_file(log));
        for (std::string line; std::getline(text, line);) {
            if (line.find(" -c ") == std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    fs::path venv() const { return *core::app_data_dir() / "speech-analysis-venv"; }
    fs::path python() const { return venv() / "bin" / "python"; }
    fs::path marker() const { return venv() / "speech-analysis.version"; }

    test::TempHome home;
    fs::path bin = home.root() / "fake-bin";
    fs::path log = home.root() / "python.log";
};

TEST(SpeechAnalysisRuntime, BuildRunsTheStepsInOrderAndWritesTheMarker) {
    RuntimeHarness h;
    test::EventRecorder events;

    const auto python = ensure_speech_analysis_venv(&events);

    ASSERT_TRUE(python) << python.error();
    EXPECT_EQ(*python, h.python());
    const std::string requirements = (h.venv() / "requirements.txt").string();
    EXPECT_EQ(h.commands(),
              (std::vector<std::string>{
                  (h.bin / "python3.11").string() + " -m venv --clear " + h.venv().string(),
                  h.python().string() + " " + RuntimeHarness::install()}));
    EXPECT_EQ(test::read_file(h.marker()), kSpeechAnalysisRuntimeVersion);
    EXPECT_EQ(kSpeechAnalysisRuntimeVersion.size(), 183u);
    EXPECT_EQ(test::read_file(requirements), kSpeechAnalysisRequirements);
    EXPECT_EQ(kSpeechAnalysisRequirements.size(), 849u);
    EXPECT_EQ(test::read_file(RuntimeHarness::lock().replace_extension(".in")),
              kSpeechAnalysisRequirements)
        << "the lock is made from the pins the environment names";
    std::vector<std::string> stages;
    for (const auto& payload : events.payloads("speech-backend-setup-progress")) {
        EXPECT_EQ(payload["backend"], "mlx_audio");
        stages.push_back(payload["stage"].get<std::string>());
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"creating_venv", "installing", "ready"}));
}

TEST(SpeechAnalysisRuntime, MarkerDecidesBetweenTheFastPathAndARebuild) {
    struct Case {
        std::string name;
        std::string marker;
        bool interpreter;
        bool rebuilds;
    };
    const std::vector<Case> cases{
        {"current marker", std::string(kSpeechAnalysisRuntimeVersion), true, false},
        {"current marker with a line feed", std::string(kSpeechAnalysisRuntimeVersion) + "\n", true,
         false},
        {"another marker", "speech-analysis-runtime-2025-01-01", true, true},
        {"interpreter missing", std::string(kSpeechAnalysisRuntimeVersion), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness h;
        test::write_file(h.marker(), c.marker);
        if (c.interpreter) {
            test::write_file(h.python(), "");
        }
        const auto python = ensure_speech_analysis_venv();
        ASSERT_TRUE(python) << python.error();
        EXPECT_EQ(*python, h.python());
        const auto commands = h.commands();
        if (c.rebuilds) {
            ASSERT_EQ(commands.size(), 2u);
            EXPECT_EQ(commands[0],
                      (h.bin / "python3.11").string() + " -m venv --clear " + h.venv().string());
            EXPECT_EQ(test::read_file(h.marker()), kSpeechAnalysisRuntimeVersion);
        } else {
            EXPECT_TRUE(commands.empty());
        }
    }
}

TEST(SpeechAnalysisRuntime, OverrideIsUsedOnlyWhenItNamesAFile) {
    RuntimeHarness h;
    const fs::path chosen = h.home.root() / "my-python";
    test::write_file(chosen, "");
    h.home.set_env("WIM_DAX_SPEECH_ANALYSIS_PYTHON", chosen.string());
    EXPECT_EQ(ensure_speech_analysis_venv(), chosen);
    EXPECT_TRUE(h.commands().empty());

    h.home.set_env("WIM_DAX_SPEECH_ANALYSIS_PYTHON", (h.home.root() / "missing").string());
    EXPECT_EQ(ensure_speech_analysis_venv(), h.python());
    EXPECT_EQ(h.commands().size(), 2u);
}

TEST(SpeechAnalysisRuntime, FailuresStopTheBuildWithoutAMarker) {
    {
        RuntimeHarness h;
        fs::remove(h.bin / "python3.11");
        const auto python = ensure_speech_analysis_venv();
        ASSERT_FALSE(python);
        EXPECT_EQ(python.error(),
                  "Speech analysis requires Python 3.11 on PATH (or "
                  "WIM_DAX_SPEECH_ANALYSIS_PYTHON set).");
        EXPECT_TRUE(fs::is_directory(h.venv()));
        EXPECT_TRUE(fs::is_empty(h.venv()));
    }
    {
        RuntimeHarness h;
        h.home.set_env("FAKE_PIP_EXIT", "1");
        const auto python = ensure_speech_analysis_venv();
        ASSERT_FALSE(python);
        EXPECT_EQ(python.error(), "Speech-analysis environment setup failed while running '" +
                                      RuntimeHarness::install() + "' (exit status 1).");
        EXPECT_EQ(h.commands().size(), 2u);
        EXPECT_FALSE(fs::exists(h.marker()));
    }
}

TEST(SpeechAnalysisRuntime, TwoCallersAtOnceBuildOnce) {
    RuntimeHarness h;
    h.home.set_env("FAKE_PIP_SLEEP", "0.3");
    auto first = std::async(std::launch::async, [] { return ensure_speech_analysis_venv(); });
    auto second = std::async(std::launch::async, [] { return ensure_speech_analysis_venv(); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(h.commands().size(), 2u);
}

TEST(SpeechAnalysisRuntime, RealPythonBuildsTheEnvironmentOfflineAndStopsAtPip) {
    test::TempHome home;
    if (!fs::exists("/usr/bin/python3.11")) {
        GTEST_SKIP() << "Debian's python3.11 is not installed";
    }
    home.set_env("WIM_DAX_MLX_AUDIO_PYTHON", "/usr/bin/python3.11");
    home.set_env("PIP_NO_INDEX", "1");
    home.set_env("WIM_DAX_RESOURCE_DIR", WIM_DAX_SOURCE_ROOT);
    const auto python = ensure_speech_analysis_venv();
    ASSERT_FALSE(python);
    EXPECT_EQ(python.error(), "Speech-analysis environment setup failed while running '" +
                                  RuntimeHarness::install() + "' (exit status 1).");
    const fs::path venv = *core::app_data_dir() / "speech-analysis-venv";
    EXPECT_TRUE(fs::exists(venv / "bin" / "python"));
    EXPECT_TRUE(fs::exists(venv / "requirements.txt"));
    EXPECT_FALSE(fs::exists(venv / "speech-analysis.version"));
}

}  // namespace
}  // namespace wim_dax::speech_analysis
