// The regression run as a user starts it: the wim_dax binary with a manifest, a settings file
// and a fake mlx-audio server.

#include <gtest/gtest.h>

#include "harness_fixture.h"
#include "settings/field/selected_model.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/speech_fixture.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;
using regression_test::HarnessTest;
using regression_test::manifest_entry;
using ::wim_dax::test::ScriptedResponse;

// Reuses the fixture's files for a child process instead of calling run(). The constructor
// prepares files, server routes and environment, and launch() passes the paths as arguments and
// keeps standard output and standard error apart.
class RegressionRunBinary : public HarnessTest {
public:
    RegressionRunBinary() {
        // No socket exists at this address, so the child cannot reach the session bus of the
        // machine running the tests.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        const auto clip =
            ::wim_dax::test::speech_file("hello world", {.sample_rate = 48000, .channels = 2});
        std::vector<nlohmann::json> entries;
        // Six entries share one clip and differ only in id, so a limit of 5 visibly leaves one
        // out.
        for (int i = 1; i <= 6; ++i) {
            entries.push_back(
                manifest_entry("clip-" + std::to_string(i), clip.string(), "Hello world.", 1.0));
        }
        write_manifest(entries);
        write_settings(
            [](auto& s) { settings::field::selected_model(s) = "mlx-whisper-large-v3-turbo"; });
        // An empty folder is enough for the model, because the transcription text comes from the
        // fake server.
        fs::create_directories(models_dir() / "MLX/mlx-community/whisper-large-v3-turbo-asr-fp16");
        server_.on("GET", "/v1/models", ScriptedResponse{.body = "{}"});
        // The reply lacks the capital and full stop of the expected text, so clips match after
        // normalising but not exactly.
        server_.on("POST", "/v1/audio/transcriptions",
                   ScriptedResponse{.body = R"({"text": "hello world"})"});
        // Must be set before launch(), since the child learns the server's address from its
        // environment.
        home_.set_env("WIM_DAX_MLX_AUDIO_BASE_URL", server_.base_url());
    }

    ::wim_dax::test::SplitProcessResult launch(std::vector<std::string> extra) {
        std::vector<std::string> argv = {WIM_DAX_BINARY,
                                         "--regression-manifest",
                                         *args_.regression_manifest,
                                         "--regression-settings-file",
                                         *args_.regression_settings_file,
                                         "--regression-output",
                                         report_path().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return ::wim_dax::test::run_process_split(argv);
    }

    ::wim_dax::test::FakeHttpServer server_;
};

TEST_F(RegressionRunBinary, RunsTheLimitedManifestAndPrintsTheSummary) {
    // The limit is given with a plus sign to show that a signed number is accepted, and
    // --start-hidden must not disturb a regression run.
    const auto result = launch({"--regression-limit", "+5", "--start-hidden"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Progress and summary go to standard error, leaving standard output empty.
    EXPECT_EQ(result.out, "");
    // The expected text stops at "p50=" because the latencies after it vary from run to run.
    const std::string head =
        "Running regression on 5 clips with model 'mlx-whisper-large-v3-turbo'\n"
        "[1/5] clip-1\n[2/5] clip-2\n[3/5] clip-3\n[4/5] clip-4\n[5/5] clip-5\n"
        "Regression report written to " +
        report_path().string() +
        "\nSummary: processed=5, failed=0, avg raw WER=0.000, avg final WER=0.000, improved=0\n"
        "STT latency: p50=";
    EXPECT_TRUE(result.err.starts_with(head)) << result.err;
    EXPECT_EQ(server_.requests("POST", "/v1/audio/transcriptions").size(), 5u);
    EXPECT_EQ(report()["summary"]["raw_normalized_matches"], 5);
    EXPECT_FALSE(fs::exists(home_.data_dir() / "com.tavrolin.wimdax"))
        << "nothing of the application is built";
}

TEST_F(RegressionRunBinary, AReportThatCannotBeWrittenFailsTheRun) {
    // A folder occupying the report path makes writing fail whatever the user's permissions, which
    // a read-only file would not do for root.
    fs::create_directories(report_path());
    const auto result = launch({"--regression-limit", "1"});
    EXPECT_EQ(result.exit_code, 1);
    // The error follows the last progress line directly: the clip is processed first, and no
    // summary is printed once the write fails.
    EXPECT_TRUE(
        result.err.ends_with("[1/1] clip-1\nRegression run failed: Failed to write "
                             "regression report to '" +
                             report_path().string() + "'\n"))
        << result.err;
    EXPECT_TRUE(fs::is_directory(report_path()));
}

}  // namespace
}  // namespace wim_dax::cli::regression
