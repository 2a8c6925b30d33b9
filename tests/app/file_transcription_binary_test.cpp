// File transcription in the running program: a watch folder in the settings gets a transcript
// beside each recording that lands in it, recognised by the offline recogniser, and only once.
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

bool wait_for_file(const fs::path& path, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path) || fs::file_size(path) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

TEST(FileTranscriptionBinary, AWatchedFolderTranscribesWhatLandsInItOnce) {
    if (!fs::exists(kGoForward)) {
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    }
    test::TempHome home;
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    home.set_env("WIM_DAX_LOG", "info");
    const fs::path watched = home.root() / "Recordings";
    const fs::path staging = home.root() / "staging";
    fs::create_directories(watched);
    fs::create_directories(staging);
    const fs::path data_dir = home.data_dir() / "com.tavrolin.wimdax";
    test::write_settings_store(data_dir, [&](nlohmann::json& s) {
        s["selected_model"] = "apple-speech-analyzer";  // pocketsphinx behind the speech bridge
        s["selected_language"] = "en-US";
        s["audio_feedback"] = false;
        s["watch_folders"] = {{{"id", "3f1c2a9e-5b7d-4c1e-9a2b-7d6e5f4c3b2a"},
                               {"path", watched.string()},
                               {"output_format", "text"},
                               {"missing", false},
                               {"delete_after", false},
                               {"enabled", true}}};
    });
    const fs::path wav = staging / "go.wav";
    ASSERT_EQ(test::run_process({"sox", "-t", "raw", "-r", "16000", "-e", "signed-integer", "-b",
                                 "16", "-c", "1", kGoForward, wav.string()})
                  .exit_code,
              0);
    const fs::path mp3 = staging / "go.mp3";
    ASSERT_EQ(test::run_process(
                  {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", wav.string(), mp3.string()})
                  .exit_code,
              0);

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("watch-folders: starting watcher for 1 folder(s)", 10s))
        << app.output();
    std::this_thread::sleep_for(500ms);

    fs::rename(wav, watched / "go.wav");
    ASSERT_TRUE(wait_for_file(watched / "go.txt", 60s)) << app.output();
    EXPECT_EQ(test::read_file(watched / "go.txt"), "go forward ten meters");

    fs::create_directories(watched / "phone");
    std::this_thread::sleep_for(500ms);
    fs::rename(mp3, watched / "phone" / "go.mp3");
    ASSERT_TRUE(wait_for_file(watched / "phone" / "go.txt", 60s)) << app.output();
    EXPECT_FALSE(test::read_file(watched / "phone" / "go.txt").empty());

    const auto first = fs::last_write_time(watched / "go.txt");
    const auto second = fs::last_write_time(watched / "phone" / "go.txt");
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(fs::last_write_time(watched / "go.txt"), first) << "written again";
    EXPECT_EQ(fs::last_write_time(watched / "phone" / "go.txt"), second) << "written again";

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(20s), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
