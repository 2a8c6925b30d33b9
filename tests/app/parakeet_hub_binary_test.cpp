// The running program downloads Parakeet V3 from NVIDIA's own checkpoint on a hub on 127.0.0.1
// (the checkpoint kept in the fixture cache) with its models page's command, makes the engine's
// own file from it, removes the checkpoint, and hears jfk.wav word for word, with word-timed
// segments, through the local API's file route and the command-line client; its memory is
// printed after the start and at its peaks. The optimised build that TIMED_WIM_DAX_BINARY names
// (scripts/bench-builtin.sh) hears ten minutes of readings as well, and holds what the model adds
// to the program's memory to its goal.
// On a drive without the room for the checkpoint and the made file at once, it says so before
// fetching a byte.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_writer.h"
#include "cli/regression/regression_metrics.h"
#include "local_api_fixture.h"
#include "models/hub_checkpoint_source.h"
#include "page_download.h"
#include "placed_whisper.h"
#include "support/background_process.h"
#include "support/free_ports.h"
#include "support/long_reading.h"
#include "support/paced_client.h"
#include "support/parakeet_checkpoint.h"
#include "support/real_voice.h"
#include "support/small_tmpfs.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kRow = "parakeet-tdt-0.6b-v3";
constexpr int kJfkMilliseconds = 11000;
// What the 8-bit file may add to the program's peak memory, in MiB.
constexpr double kAddedMemoryGoal = 900;
// Ten minutes heard at once miss about 2 words in 100 against the readings' transcriptions
// ("Mr" for "mister", a repeated word not said twice); a window of 40 s heard wrongly or lost
// would cost more than 6 in 100.
constexpr double kTenMinutesWordErrors = 0.05;

const char* timed_binary() {
    return std::getenv("TIMED_WIM_DAX_BINARY");
}

double mib(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Ten minutes of readings through the file route: their words, and the memory the model has
// added to the program at its peak, held to the goal.
void hear_ten_minutes(test::LocalApi& api, const std::filesystem::path& dir, const std::string& pid,
                      double after_start) {
    const auto ten_minutes = test::long_reading(600);
    const auto long_wav = dir / "ten-minutes.wav";
    const auto written = audio_toolkit::write_wav_file(long_wav, ten_minutes.samples, 16000);
    ASSERT_TRUE(written) << written.error();
    const auto [status, body] =
        api.post("/v1/audio/transcribe-file", Json{{"path", long_wav.string()}}.dump());
    ASSERT_EQ(status, 200) << body;
    const auto text = Json::parse(body).at("text").get<std::string>();
    EXPECT_LE(cli::regression::word_error_rate(ten_minutes.text, text), kTenMinutesWordErrors)
        << text;
    const double after_long = mib(test::peak_resident_bytes(pid));
    std::cout << fmt::format(
        "Parakeet V3 8-bit in the program: peak {:.0f} MiB after ten minutes: {:.0f} MiB added "
        "(goal at most {:.0f})\n",
        after_long, after_long - after_start, kAddedMemoryGoal);
    EXPECT_LE(after_long - after_start, kAddedMemoryGoal);
}

const models::PinnedHubSource& checkpoint() {
    return models::hub_checkpoint_source(kRow)->checkpoint;
}

struct ParakeetHome {
    ParakeetHome() { home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); }
    fs::path data_dir() const { return home.data_dir() / "com.tavrolin.wimdax"; }

    test::TempHome home;
};

TEST(ParakeetHubBinary, V3MadeFromNvidiasCheckpointHearsTheRecordingWithItsTimes) {
    ParakeetHome home;
    test::PinnedHubServer hub(checkpoint(), test::parakeet_hub_files());
    home.home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    const auto run = test::download_through_the_page(home.home, kRow);
    ASSERT_EQ(run.result["status"], "ok") << run.result.dump();
    test::expect_fetched_and_made(run, 4);
    EXPECT_EQ(test::model_folder(home.data_dir()),
              (std::vector<std::string>{"parakeet-tdt-0.6b-v3-int8",
                                        "parakeet-tdt-0.6b-v3-int8/parakeet-tdt.bin"}))
        << "the checkpoint is gone once the file is made";

    const auto port = test::free_loopback_ports(1).front();
    test::choose_with_local_api(home.data_dir(), kRow, port, test::kLocalApiToken);
    test::BackgroundProcess app({timed_binary() ? timed_binary() : WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 60s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();
    const auto pid = std::to_string(app.pid());
    const double after_start = mib(test::resident_bytes(pid));
    // The model is loaded after the start, for dictation; a file is heard by an engine of its own.
    ASSERT_TRUE(app.wait_for_output(fmt::format("Warmed up model {} in", kRow), 300s))
        << app.output();
    const double warmed = mib(test::resident_bytes(pid));

    test::LocalApi api(port);
    api.client.set_read_timeout(600s);  // the first transcription loads 1.2 GB of weights
    const auto [status, body] = api.post("/v1/audio/transcribe-file",
                                         Json{{"path", test::jfk_recording().string()}}.dump());
    ASSERT_EQ(status, 200) << body << app.output();
    const auto heard = Json::parse(body);
    std::cout << fmt::format("Parakeet V3 made from the hub on jfk.wav: {}", heard.dump())
              << std::endl;
    EXPECT_EQ(cli::regression::normalize_for_match(heard.at("text").get<std::string>()),
              test::kJfkSentence);
    // One sentence, from where the speech starts to where it ends, in 80 ms frames.
    ASSERT_EQ(heard.at("segments").size(), 1u) << body;
    const auto& segment = heard.at("segments").at(0);
    EXPECT_LT(segment.at("start_ms").get<int>(), 1000);
    EXPECT_GT(segment.at("end_ms").get<int>(), 9000);
    EXPECT_LE(segment.at("end_ms").get<int>(), kJfkMilliseconds);

    const double after_jfk = mib(test::peak_resident_bytes(pid));
    std::cout << fmt::format(
        "Parakeet V3 8-bit in the program: {:.0f} MiB after the start, {:.0f} MiB with the model "
        "warmed up, peak {:.0f} MiB after jfk.wav\n",
        after_start, warmed, after_jfk);
    // Ten minutes take minutes in the sanitised build; the engine's own test holds their words,
    // and the benchmark hears them through the program for its memory figure.
    if (timed_binary()) {
        ASSERT_NO_FATAL_FAILURE(hear_ten_minutes(api, home.home.root(), pid, after_start));
    }

    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", test::kLocalApiToken);
    const auto client =
        test::run_process_split({WIM_DAX_BINARY, "transcribe", test::jfk_recording().string()});
    EXPECT_EQ(client.exit_code, 0) << client.err;
    EXPECT_EQ(cli::regression::normalize_for_match(client.out), test::kJfkSentence) << client.out;

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(60s), 0) << app.output();
}

TEST(ParakeetHubBinary, ADriveWithoutTheRoomSaysSoBeforeFetching) {
    ParakeetHome home;
    auto drive = test::SmallTmpfs::mount(home.data_dir(), 64);
    if (!drive) {
        GTEST_SKIP() << "A tmpfs could not be mounted over the data folder (" << drive.error()
                     << "); the test needs root.";
    }
    test::FakeHttpServer hub;
    home.home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    const auto run = test::download_through_the_page(home.home, kRow);
    ASSERT_EQ(run.result["status"], "error") << run.result.dump();
    const auto sentence = run.result["error"].get<std::string>();
    EXPECT_NE(sentence.find(fmt::format("There is not enough free space in {} for Parakeet V3: "
                                        "it needs ",
                                        (home.data_dir() / "models" / "stt").string())),
              std::string::npos)
        << sentence;
    EXPECT_TRUE(hub.requests().empty()) << "nothing is fetched without the room";
    EXPECT_EQ(test::model_folder(home.data_dir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace wim_dax::app
