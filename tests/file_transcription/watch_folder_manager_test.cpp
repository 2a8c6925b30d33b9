// The watch-folder supervisor on real folders with inotify: what it queues, what it leaves
// alone, the folders that vanish, and its end.
#include <gtest/gtest.h>

#include "file_transcription/media_paths.h"
#include "file_transcription/watch_folder_fixture.h"
#include "settings/field/watch_folders.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"

namespace wim_dax::file_transcription {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct Supervised {
    // The members are built first, so the supervisor is already running when the folders are made.
    // That does no harm, as it learns of them only through `watch`.
    Supervised() {
        fs::create_directories(folder);
        fs::create_directories(staging);
    }
    ~Supervised() { manager->shutdown(); }

    // The settings change comes before the reload request; the other way round, the supervisor
    // could reload the old list and miss the new folders.
    void watch(std::vector<settings::WatchFolderConfig> folders) {
        host->edit([&](auto& s) { settings::field::watch_folders(s) = std::move(folders); });
        manager->request_reload();
    }

    test::TempHome home;
    fs::path folder = home.root() / "watched";
    // Lies beside the watched folder, so writing a file there raises no event; only the finished
    // file's move into the folder is seen.
    fs::path staging = home.root() / "staging";
    std::shared_ptr<FakeWatchHost> host = std::make_shared<FakeWatchHost>();
    std::shared_ptr<WatchFolderManager> manager = start_watch_folders_supervisor(host);
};

TEST(WatchFolderSupervisor, MediaDroppedInAndInANewSubfolderGetsATranscript) {
    Supervised s;
    s.watch({folder_config("f1", s.folder)});
    // Longer than the supervisor's poll of about 500 ms, so the watches are in place before the
    // first file arrives.
    std::this_thread::sleep_for(700ms);
    drop_file(s.staging, s.folder / "talk.mp3");
    // Both levels appear at once, so a watch on the new `later` is not enough: `deeper` inside it
    // has to be found as well.
    fs::create_directories(s.folder / "later" / "deeper");
    std::this_thread::sleep_for(300ms);
    // The upper-case extension must be accepted too.
    drop_file(s.staging, s.folder / "later" / "deeper" / "memo.MP3");
    ASSERT_TRUE(s.host->wait_for("completed", 2));
    for (const auto& source : {s.folder / "talk.mp3", s.folder / "later" / "deeper" / "memo.MP3"}) {
        const fs::path txt = fs::path(source).replace_extension("txt");
        EXPECT_EQ(test::read_file(txt), "transcribed words") << source;
        std::vector<std::string> stages;
        std::optional<std::string> message;
        // Collects the events of this source alone, in order. `message` is overwritten each time,
        // so it ends as the one sent with completion, which is the transcript's path.
        for (const auto& p : s.host->progress()) {
            if (p.source_path == source.string()) {
                stages.push_back(p.stage);
                message = p.message;
                EXPECT_EQ(p.folder_id, "f1");
            }
        }
        EXPECT_EQ(stages, (std::vector<std::string>{"started", "completed"})) << source;
        EXPECT_EQ(message, txt.string());
    }
}

TEST(WatchFolderSupervisor, TranscriptsFoldersAndOtherFilesQueueNothing) {
    Supervised s;
    s.watch({folder_config("f1", s.folder)});
    std::this_thread::sleep_for(700ms);
    // The last extension decides, so `song.mp3.part` is no media file, and `.mp3` is a bare name
    // without an extension. The three transcript formats must be ignored, or a job's output would
    // queue new work.
    for (const char* name : {"notes.txt", "film.srt", "film.vtt", "song.mp3.part", ".mp3"}) {
        drop_file(s.staging, s.folder / name);
    }
    // A directory with a media extension must not be taken for a file.
    fs::create_directories(s.folder / "album.wav");
    // A job reports its start as soon as it runs, so 2 s is enough to expose one that should not
    // exist.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(s.host->progress().empty());
    EXPECT_TRUE(s.host->transcribed().empty());
}

TEST(WatchFolderSupervisor, ATranscribedFileStaysTranscribed) {
    Supervised s;
    s.watch({folder_config("f1", s.folder)});
    std::this_thread::sleep_for(700ms);
    drop_file(s.staging, s.folder / "once.wav");
    ASSERT_TRUE(s.host->wait_for("completed", 1));
    const auto written = fs::last_write_time(s.folder / "once.txt");
    // Leaves time for a whole second job, including its wait for a still file. The host really
    // reads the source, so that reading could raise events of its own.
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(s.host->stages("started").size(), 1u);
    EXPECT_EQ(s.host->stages("completed").size(), 1u);
    EXPECT_EQ(s.host->transcribed().size(), 1u) << "the job's own reading queued the file again";
    // An unchanged time also rules out a second write of the same text, which comparing contents
    // would miss.
    EXPECT_EQ(fs::last_write_time(s.folder / "once.txt"), written);
}

// Each reload replaces the watcher: files that land between two watchers, or in the old one's
// last debounce, are picked up by the next pass, and none twice.
TEST(WatchFolderSupervisor, FilesDroppedWhileTheWatchesAreReplacedEachGetOneTranscript) {
    Supervised s;
    s.watch({folder_config("f1", s.folder)});
    std::vector<fs::path> dropped;
    for (int i = 0; i < 8; ++i) {
        s.manager->request_reload();
        // The pauses grow from 150 ms to 570 ms in steps of 60, so the drops fall at different
        // moments of the roughly 500 ms poll, before, during and after a change of watcher.
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 60 * i));
        dropped.push_back(s.folder / ("memo-" + std::to_string(i) + ".wav"));
        drop_file(s.staging, dropped.back());
    }
    ASSERT_TRUE(s.host->wait_for("completed", dropped.size(), 30s));
    std::this_thread::sleep_for(3s);  // a second job would start within this
    for (const auto& source : dropped) {
        // Exactly one each: 0 would mean a file lost between two watchers, 2 a file queued by both
        // the old and the new one.
        EXPECT_EQ(
            std::ranges::count_if(s.host->transcribed(),
                                  [&](const auto& done) { return done.first == source.string(); }),
            1)
            << source;
    }
    EXPECT_EQ(s.host->stages("started").size(), dropped.size());
}

TEST(WatchFolderSupervisor, AVanishedFolderIsReportedOncePerDisappearance) {
    // Declared before the supervisor starts, so its first messages are caught, and destroyed after
    // it has shut down.
    test::LogCapture logs;
    Supervised s;
    // Never created, so this folder is missing from the first pass on, while the other two are
    // watched; hence the count of 2 in the log line below.
    const fs::path gone = s.home.root() / "gone";
    const fs::path comes_and_goes = s.home.root() / "comes-and-goes";
    fs::create_directories(comes_and_goes);
    s.watch({folder_config("f1", s.folder), folder_config("f2", gone),
             folder_config("f3", comes_and_goes)});
    ASSERT_TRUE(eventually([&] { return s.host->stages("missing").size() == 1; }));
    EXPECT_TRUE(logs.contains("watch-folders: starting watcher for 2 folder(s)"));
    const auto first = s.host->stages("missing");
    EXPECT_EQ(first[0].folder_id, "f2");
    EXPECT_EQ(first[0].source_path, gone.string());
    EXPECT_EQ(first[0].message, "Folder was deleted or is no longer available.");

    fs::remove_all(comes_and_goes);
    ASSERT_TRUE(eventually([&] { return s.host->stages("missing").size() == 2; }, 2s))
        << "noticed within about 500 ms";
    // Each reload looks at the folders again, and two in a row must not repeat the report. The
    // wait covers more than two polls.
    s.manager->request_reload();
    s.manager->request_reload();
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(s.host->stages("missing").size(), 2u) << "no second report while it stays away";
    EXPECT_EQ(logs.count(log::Level::Warn, "watch-folders: watched folder '" +
                                               comes_and_goes.string() + "' is missing"),
              1u);

    // Once the folder has been seen present again, its next disappearance counts as a new one. The
    // wait before removing it gives the supervisor time to see it; without that, the folder could
    // come and go unnoticed and no third report would follow.
    fs::create_directories(comes_and_goes);
    s.manager->request_reload();
    std::this_thread::sleep_for(1200ms);
    fs::remove_all(comes_and_goes);
    ASSERT_TRUE(eventually([&] { return s.host->stages("missing").size() == 3; }, 3s));
}

TEST(WatchFolderSupervisor, IdleWithoutFoldersAndEndsOnShutdown) {
    test::LogCapture logs;
    auto host = std::make_shared<FakeWatchHost>();
    // Edited before the supervisor starts, which `Supervised` does not allow, so the first pass
    // already finds the disabled entry. The entry itself must not count as an enabled folder.
    host->edit([](auto& s) {
        settings::field::watch_folders(s) = {{.id = "off", .path = "/tmp", .enabled = false}};
    });
    auto manager = start_watch_folders_supervisor(host);
    ASSERT_TRUE(eventually([&] {
        return logs.count(log::Level::Debug,
                          "watch-folders: no enabled folders; supervisor idle") == 1;
    }));
    // Longer than one poll, so a supervisor that logged on each round would have written the line
    // twice.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(logs.count(log::Level::Debug, "watch-folders: no enabled folders; supervisor idle"),
              1u)
        << "idles until the next reload request";
    const auto started = Clock::now();
    manager->shutdown();
    EXPECT_LT(Clock::now() - started, 5s) << "a hang guard, ten times the supervisor's poll";
    // A second shutdown must do nothing more, which the single join message shows.
    manager->shutdown();
    EXPECT_EQ(logs.count(log::Level::Debug, "watch-folders: supervisor joined during shutdown"),
              1u);
    EXPECT_TRUE(host->progress().empty());
}

TEST(WatchFolderSupervisor, MediaNamesAsATable) {
    // Case is ignored and only the file name's last extension counts, so `dir/x.OPUS` passes.
    // `.mp3` and `..` have no extension, and `trailing.` has just a dot.
    const struct {
        const char* name;
        bool media;
    } cases[] = {{"Talk.MP3", true},    {"clip.webm", true},  {"a.3gp", true},
                 {"x.wav", true},       {".mp3", false},      {"song.mp3.part", false},
                 {"voice.aiff", false}, {"..", false},        {"noext", false},
                 {"trailing.", false},  {"dir/x.OPUS", true}, {"x.flac", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(is_supported_media_path(c.name), c.media) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::file_transcription
