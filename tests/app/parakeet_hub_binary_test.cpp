// The running program downloads Parakeet V3 from NVIDIA's own checkpoint on a hub on 127.0.0.1
// (the checkpoint kept in the fixture cache) with its models page's command, makes the engine's
// own file from it, removes the checkpoint, and hears jfk.wav word for word, with word-timed
// segments, through the local API's file route and the command-line client. On a drive without
// the room for the checkpoint and the made file at once, it says so before fetching a byte.
#include <gtest/gtest.h>

#include <csignal>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "local_api_fixture.h"
#include "models/hub_checkpoint_source.h"
#include "page_download.h"
#include "placed_whisper.h"
#include "support/background_process.h"
#include "support/free_ports.h"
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
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 60s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();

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
