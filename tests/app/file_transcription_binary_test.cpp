// File transcription in the running program: a watch folder in the settings gets a transcript
// beside each recording that lands in it, recognised by the offline recogniser, and only once.
#include <csignal>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/file_mode.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "watched_folder.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::count_of;
using test::wait_for_file;
using test::wait_for_settled_watches;

constexpr const char* kGoForward = "/usr/share/pocketsphinx/test/data/goforward.raw";

// The program's settings: the offline recogniser and one watched folder, or two.
void watch_folder_settings(const fs::path& data_dir, const fs::path& watched,
                           const std::optional<fs::path>& second = std::nullopt) {
    test::write_settings_store(data_dir, [&](nlohmann::json& s) {
        s["selected_model"] = "apple-speech-analyzer";  // pocketsphinx behind the speech bridge
        s["selected_language"] = "en-US";
        s["audio_feedback"] = false;
        s["watch_folders"] = test::text_watch_folder(watched);
        if (second) {
            auto entry = test::text_watch_folder(*second)[0];
            entry["id"] = "9b2e4f1a-0c3d-4e5f-8a7b-1c5d4e3f2a1b";
            s["watch_folders"].push_back(entry);
        }
    });
}

bool make_wav(const fs::path& wav) {
    return test::run_process({"sox", "-t", "raw", "-r", "16000", "-e", "signed-integer", "-b", "16",
                              "-c", "1", kGoForward, wav.string()})
               .exit_code == 0;
}

// A home whose settings watch one folder; recordings wait in a staging folder beside it.
class FileTranscriptionBinary : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kGoForward)) {
            GTEST_SKIP() << "pocketsphinx-testdata is not installed";
        }
        home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        home.set_env("WIM_DAX_LOG", "info,watch_folders=debug");
        fs::create_directories(watched);
        fs::create_directories(staging);
        watch_folder_settings(home.data_dir() / "com.tavrolin.wimdax", watched);
    }

    test::TempHome home;
    fs::path watched = home.root() / "Recordings";
    fs::path staging = home.root() / "staging";
};

TEST_F(FileTranscriptionBinary, AWatchedFolderTranscribesWhatLandsInItOnce) {
    const fs::path wav = staging / "go.wav";
    ASSERT_TRUE(make_wav(wav));
    const fs::path mp3 = staging / "go.mp3";
    ASSERT_EQ(test::run_process(
                  {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", wav.string(), mp3.string()})
                  .exit_code,
              0);

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    ASSERT_TRUE(wait_for_settled_watches(app, 20s)) << app.output();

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
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// Start-up reloads the settings and replaces the watcher while files already land: each file
// dropped from the first watcher's start on gets one transcript.
TEST_F(FileTranscriptionBinary, FilesDroppedDuringTheStartUpReloadsEachGetOneTranscript) {
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("memo-" + std::to_string(i));
        ASSERT_TRUE(make_wav(staging / (names.back() + ".wav")));
    }

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output("watch-folders: starting watcher", test::kLogWait))
        << app.output();
    // One file every 150 ms, from the first watcher's start on, past the start-up reloads.
    for (const auto& name : names) {
        fs::rename(staging / (name + ".wav"), watched / (name + ".wav"));
        std::this_thread::sleep_for(150ms);
    }
    for (const auto& name : names) {
        EXPECT_TRUE(wait_for_file(watched / (name + ".txt"), 60s)) << name << app.output();
    }
    ASSERT_GT(count_of(app.output(), "watch-folders: supervisor reloading config"), 0u)
        << "the files landed across a reload\n"
        << app.output();
    std::this_thread::sleep_for(4s);  // a second job for a file would start within this
    const auto output = app.output();
    for (const auto& name : names) {
        EXPECT_EQ(count_of(output, "watch-folders: transcribing '" +
                                       (watched / (name + ".wav")).string() + "'"),
                  1u)
            << name << "\n"
            << output;
        EXPECT_EQ(test::read_file(watched / (name + ".txt")), "go forward ten meters") << name;
    }
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// What the program writes into a watched folder replaces what stands at the name, never writing
// through a link, and is no more open than the recording; what is a link, hidden or outside the
// folder is transcribed neither by the start-up pass nor when it lands.
using WatchFolderLinks = FileTranscriptionBinary;

TEST_F(WatchFolderLinks, ALinkNamedLikeTheTranscriptIsReplacedAndItsTargetKept) {
    const fs::path notes = home.root() / "notes.txt";
    test::write_file(notes, "my private notes");
    fs::permissions(notes, fs::perms(0600));
    fs::create_symlink(notes, watched / "go.txt");
    const fs::path wav = staging / "go.wav";
    ASSERT_TRUE(make_wav(wav));
    fs::permissions(wav, fs::perms(0600));

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    ASSERT_TRUE(wait_for_settled_watches(app, 20s)) << app.output();
    fs::rename(wav, watched / "go.wav");
    ASSERT_TRUE(test::eventually([&] { return !fs::is_symlink(watched / "go.txt"); }, 60s))
        << app.output();
    EXPECT_EQ(test::read_file(watched / "go.txt"), "go forward ten meters");
    EXPECT_EQ(test::file_mode(watched / "go.txt"), 0600u) << "as private as the recording";
    EXPECT_EQ(test::read_file(notes), "my private notes");
    EXPECT_EQ(test::file_mode(notes), 0600u);
    EXPECT_EQ(test::folder_entries(watched).size(), 2u) << "no temporary file is left";
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

TEST_F(WatchFolderLinks, LinkedHiddenAndOutsideRecordingsAreNotTranscribed) {
    // Changed after the program starts, as the start-up pass sees files that arrived unwatched.
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    ASSERT_TRUE(make_wav(staging / "secret.wav"));
    fs::permissions(staging / "secret.wav", fs::perms(0600));
    fs::create_symlink(staging / "secret.wav", watched / "secret.wav");
    fs::create_directories(watched / ".cache");
    ASSERT_TRUE(make_wav(watched / ".cache" / "hidden.wav"));
    ASSERT_TRUE(make_wav(watched / "plain.wav"));
    fs::create_directories(home.root() / "elsewhere");
    ASSERT_TRUE(make_wav(home.root() / "elsewhere" / "far.wav"));
    fs::create_directory_symlink(home.root() / "elsewhere", watched / "linked");
    for (const auto& file : {staging / "secret.wav", watched / ".cache" / "hidden.wav",
                             watched / "plain.wav", home.root() / "elsewhere" / "far.wav"}) {
        fs::last_write_time(file, later);
    }

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    ASSERT_TRUE(wait_for_file(watched / "plain.txt", 60s)) << app.output();
    const std::string passed_over = "watch-folders: passed over: '";
    for (const auto& line :
         {(watched / "secret.wav").string() + "' is a link",
          (watched / ".cache" / "hidden.wav").string() + "' lies in a hidden folder"}) {
        EXPECT_TRUE(app.wait_for_output(passed_over + line, test::kLogWait)) << app.output();
    }
    ASSERT_TRUE(wait_for_settled_watches(app, 20s)) << app.output();

    // Landing while watched: a link to a recording elsewhere, and a plain one after it.
    ASSERT_TRUE(make_wav(staging / "again.wav"));
    ASSERT_TRUE(make_wav(staging / "after.wav"));
    fs::create_symlink(staging / "again.wav", watched / "again.wav");
    fs::rename(staging / "after.wav", watched / "after.wav");
    ASSERT_TRUE(wait_for_file(watched / "after.txt", 60s)) << app.output();
    EXPECT_TRUE(app.wait_for_output(passed_over + (watched / "again.wav").string() + "' is a link",
                                    test::kLogWait))
        << app.output();
    for (const auto& never : {watched / "secret.txt", watched / ".cache" / "hidden.txt",
                              watched / "again.txt", home.root() / "elsewhere" / "far.txt"}) {
        EXPECT_FALSE(fs::exists(never)) << never;
    }
    EXPECT_EQ(count_of(app.output(), "watch-folders: transcribing '"), 2u) << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// A stored folder that others may change by now is left unwatched, with the sentence saying
// why; the folders beside it are watched as before.
using WatchFolderTrustStored = FileTranscriptionBinary;

TEST_F(WatchFolderTrustStored, AFolderThatNoLongerPassesIsLeftUnwatched) {
    const fs::path open = home.root() / "Shared";
    fs::create_directories(open);
    fs::permissions(open, fs::perms(0777));
    watch_folder_settings(home.data_dir() / "com.tavrolin.wimdax", watched, open);
    ASSERT_TRUE(make_wav(staging / "shared.wav"));
    ASSERT_TRUE(make_wav(staging / "own.wav"));

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("watch-folders: not watching '" + open.string() +
                                        "': The folder " + open.string() +
                                        " is writable by other users, so Wim Dax does not "
                                        "watch it.",
                                    test::kLogWait))
        << app.output();
    ASSERT_TRUE(wait_for_settled_watches(app, 20s)) << app.output();
    fs::rename(staging / "shared.wav", open / "shared.wav");
    fs::rename(staging / "own.wav", watched / "own.wav");
    ASSERT_TRUE(wait_for_file(watched / "own.txt", 60s)) << app.output();
    EXPECT_FALSE(fs::exists(open / "shared.txt"));
    EXPECT_EQ(count_of(app.output(), "watch-folders: starting watcher for 1 folder(s)"),
              count_of(app.output(), "watch-folders: starting watcher"))
        << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
