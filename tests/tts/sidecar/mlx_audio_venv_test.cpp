// The mlx-audio environment built and reused with a fake interpreter that answers the version
// probe, makes `-m venv --clear` create `bin/python` as a copy of itself and logs every pip step.
#include "tts/sidecar/mlx_audio_venv.h"

#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "stt/servers/sidecar_processes.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "tts/sidecar/fake_mlx_python.h"

namespace wim_dax::tts::sidecar {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty list, as the stream fails to open and the loop never runs. Callers
// therefore check for emptiness before they take the first line.
std::vector<std::string> lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    return found;
}

class MlxAudioVenv : public ::testing::Test {
protected:
    // The fake python3.11 comes first on PATH, while /usr/bin and /bin stay because its script
    // calls mkdir, cp and other tools. The 3.12 one lies outside PATH and is reached only by its
    // full path. FAKE_MLX_PACKAGE is not set here, so the mlx-audio step is logged but installs no
    // files.
    void SetUp() override {
        home_.set_env("FAKE_PYTHON_LOG", log_.string());
        home_.set_env("PATH", fake_bin_.string() + ":/usr/bin:/bin");
        test::write_fake_mlx_python(fake_bin_ / "python3.11", "3.11");
        test::write_fake_mlx_python(home_.root() / "py312" / "python", "3.12");
    }

    fs::path venv() const { return home_.data_dir() / "com.tavrolin.wimdax" / "mlx-audio-venv"; }
    // Does not exist after a build in this fixture; a test that needs it writes it first.
    fs::path utils() const {
        return venv() / "lib" / "python3.11" / "site-packages" / "mlx_audio" / "stt" / "utils.py";
    }

    // Turns the real step list into the lines the fake logs. It shifts away the first argument and
    // joins the rest with spaces, so {"-m", "pip", "install", "x"} becomes "pip install x".
    static std::vector<std::string> expected_steps() {
        std::vector<std::string> steps;
        for (const auto& step : mlx_audio_install_steps()) {
            std::string line;
            for (std::size_t i = 1; i < step.size(); ++i) {  // the fake drops "-m"
                line += (line.empty() ? "" : " ") + step[i];
            }
            steps.push_back(line);
        }
        return steps;
    }

    test::TempHome home_;
    // This path and the next are built from home_, which therefore has to be declared before them.
    fs::path log_ = home_.root() / "python.log";
    fs::path fake_bin_ = home_.root() / "bin";
    test::EventRecorder events_;
};

TEST_F(MlxAudioVenv, ABuildRunsTheEightStepsAndMarksTheEnvironment) {
    const auto python = ensure_mlx_audio_venv(&events_);
    ASSERT_TRUE(python) << python.error();
    EXPECT_EQ(*python, venv() / "bin" / "python");

    auto logged = lines(log_);
    ASSERT_FALSE(logged.empty());
    // The end of the line names the interpreter that was run, which proves that the environment
    // came from the python3.11 on PATH.
    EXPECT_EQ(logged.front(),
              "venv --clear " + venv().string() + " from " + (fake_bin_ / "python3.11").string());
    logged.erase(logged.begin());
    EXPECT_EQ(logged, expected_steps());
    // The comparison above takes its expectation from the same list the build uses, so a changed
    // step would pass it. These two literals pin the package revision and the numpy range.
    EXPECT_EQ(expected_steps()[1],
              "pip install --upgrade --force-reinstall mlx-audio[server,stt,tts] @ "
              "git+https://github.com/Blaizzy/mlx-audio.git@"
              "6b54ec6ecd99d0ad77dfa33dd129707e31bf051c");
    EXPECT_EQ(expected_steps()[6], "pip install --upgrade --force-reinstall numpy>=1.26.4,<2.4");

    EXPECT_EQ(test::read_file(venv() / "mlx-audio.version"), kMlxAudioRuntimeSpec);
    std::vector<std::string> stages;
    for (const auto& payload : events_.payloads("speech-backend-setup-progress")) {
        EXPECT_EQ(payload["backend"], "mlx_audio");
        stages.push_back(payload["stage"]);
    }
    // One "installing" event covers all eight steps; there is no event for each step.
    EXPECT_EQ(stages, (std::vector<std::string>{"creating_venv", "installing", "ready"}));
    EXPECT_EQ(find_mlx_audio_site_packages(venv()).value(),
              venv() / "lib" / "python3.11" / "site-packages");
}

TEST_F(MlxAudioVenv, ACurrentEnvironmentIsReusedAndPatchedAgain) {
    ASSERT_TRUE(ensure_mlx_audio_venv(nullptr));
    // With the old log gone, any venv or pip step of the next call would create the file again.
    // The version probe is not logged, so it would not show here.
    fs::remove(log_);
    // A marker with a trailing line end still matches; the package was reinstalled meanwhile.
    test::write_file(venv() / "mlx-audio.version", std::string(kMlxAudioRuntimeSpec) + "\n");
    test::write_file(utils(), "MODEL_REMAPPING = {\n    \"whisper\": \"whisper\",\n}\n");
    const auto python = ensure_mlx_audio_venv(&events_);
    ASSERT_TRUE(python) << python.error();
    EXPECT_FALSE(fs::exists(log_)) << "rebuilt";
    // Reuse is silent: no progress is reported when there is nothing to build.
    EXPECT_TRUE(events_.events().empty());
    EXPECT_NE(test::read_file(utils()).find("\"parakeet\": \"parakeet\""), std::string::npos);

    // The marker still matches at this point, so this shows that it is not enough without the
    // interpreter. Nine lines are the venv step and the eight pip steps.
    fs::remove(venv() / "bin" / "python");
    ASSERT_TRUE(ensure_mlx_audio_venv(&events_));
    EXPECT_EQ(lines(log_).size(), 9u) << "no full rebuild without bin/python";
}

TEST_F(MlxAudioVenv, InterpreterChoice) {
    // This interpreter runs but fails the 3.11 probe, since the fake compares "3.12" with "3.11".
    // The variable is then passed over and the search goes on to PATH.
    home_.set_env("WIM_DAX_MLX_AUDIO_PYTHON", (home_.root() / "py312" / "python").string());
    EXPECT_FALSE(stt::servers::python_from_env_var("WIM_DAX_MLX_AUDIO_PYTHON"));
    // An interpreter found on PATH comes back as its bare name, whereas one from the variable
    // keeps its full path, with surrounding spaces removed.
    EXPECT_EQ(stt::servers::find_mlx_audio_python(), fs::path("python3.11"));
    home_.set_env("WIM_DAX_MLX_AUDIO_PYTHON", "  " + (fake_bin_ / "python3.11").string() + " ");
    EXPECT_EQ(stt::servers::find_mlx_audio_python(), fake_bin_ / "python3.11");

    home_.unset_env("WIM_DAX_MLX_AUDIO_PYTHON");
    home_.set_env("PATH", (home_.root() / "empty").string());
    const auto none = ensure_mlx_audio_venv(&events_);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(),
              "mlx-audio requires Python 3.11 on PATH (or WIM_DAX_MLX_AUDIO_PYTHON set).");
    // The folder is created before the interpreter is looked for, so it remains after the failure.
    // The first progress event comes later, hence none here.
    EXPECT_TRUE(fs::is_directory(venv()));
    EXPECT_TRUE(events_.events().empty());
}

TEST_F(MlxAudioVenv, AFailingStepNamesItselfAndLeavesNoMarker) {
    home_.set_env("FAKE_PIP_FAIL", "numpy");
    const auto python = ensure_mlx_audio_venv(&events_);
    ASSERT_FALSE(python);
    EXPECT_EQ(python.error(),
              "mlx-audio environment setup failed while running '-m pip install --upgrade "
              "--force-reinstall numpy>=1.26.4,<2.4' (exit status 1).");
    // A marker left here would let the next call take the half-built environment for a current
    // one, as bin/python already exists.
    EXPECT_FALSE(fs::exists(venv() / "mlx-audio.version"));
    // One fewer than the three events of a complete build: the failure is told by the returned
    // error and not by an event of its own.
    EXPECT_EQ(events_.count("speech-backend-setup-progress"), 2u);
}

TEST_F(MlxAudioVenv, TwoCallersBuildOnce) {
    // Eight pauses of 0.1 seconds keep the first build busy for at least 0.8 seconds, so the
    // second call arrives while it is running. The variable is set before the threads start, as
    // changing the environment while other threads read it is not safe.
    home_.set_env("FAKE_PIP_PAUSE", "0.1");
    // The launch policy is needed: without it the library may put off each call until get(), and
    // the two would run one after the other.
    auto first = std::async(std::launch::async, [] { return ensure_mlx_audio_venv(nullptr); });
    auto second = std::async(std::launch::async, [] { return ensure_mlx_audio_venv(nullptr); });
    ASSERT_TRUE(first.get());
    ASSERT_TRUE(second.get());
    // The log lies outside the environment, so clearing that does not empty it. A second build
    // would bring it to 18 lines.
    EXPECT_EQ(lines(log_).size(), 9u);
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
