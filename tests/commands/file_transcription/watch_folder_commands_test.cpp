// The watch-folder commands through the router over a real settings file and real folders.
#include <gtest/gtest.h>

#include <chrono>

#include "commands/file_transcription/watch_folder_commands.h"
#include "commands/setting_commands_fixture.h"
#include "file_transcription/watch_folder_fixture.h"

namespace wim_dax::commands::file_transcription {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace transcription = wim_dax::file_transcription;

class WatchFolderCommandsTest : public test::SettingCommandsTest {
protected:
    void SetUp() override {
        fs::create_directories(folder_);
        // The gate has to be in place before a test queues work, because TearDown opens it without
        // checking for null.
        host_->gate = std::make_shared<stt::testing::Gate>();
        // The settings pointer aliases an empty shared_ptr and so does not own settings_, which
        // must outlive its use by the commands. The manager is really shared, and the tests read
        // its state through their own pointer.
        ASSERT_TRUE(register_watch_folder_commands(
            dispatcher_,
            std::make_shared<const WatchFolderCommandServices>(WatchFolderCommandServices{
                .settings =
                    std::shared_ptr<settings::SettingsService>(std::shared_ptr<void>(), &settings_),
                .manager = manager_})));
    }
    void TearDown() override {
        // Opened before the shutdown so that a transcription still held at the gate can end. In
        // the other order the shutdown could be left waiting for it.
        host_->gate->open();
        manager_->shutdown();
    }

    // Goes through the router like a client would and returns the new folder as the command
    // answered it, which is where the tests get the generated id. The file is kept after
    // transcription, as deleteAfter is false.
    json add(const fs::path& path, const json& format = "text") {
        return ok("add_watch_folder",
                  {{"path", path.string()}, {"outputFormat", format}, {"deleteAfter", false}});
    }

    fs::path folder_ = home_.root() / "watched";
    std::shared_ptr<transcription::testing::FakeWatchHost> host_ =
        std::make_shared<transcription::testing::FakeWatchHost>();
    // Declared after host_ because members are initialised in order of declaration and the manager
    // is built from the host.
    std::shared_ptr<transcription::WatchFolderManager> manager_ =
        std::make_shared<transcription::WatchFolderManager>(host_);
};

TEST_F(WatchFolderCommandsTest, AddAppendsAnEnabledFolderOnce) {
    const auto before = manager_->config_generation();
    const auto added = add(folder_);
    // 32 hex digits and 4 hyphens make 36 characters. The version digit opens the third group, at
    // index 8 + 1 + 4 + 1 = 14.
    EXPECT_EQ(added["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(added["id"].get<std::string>()[14], '4') << "a version 4 UUID";
    EXPECT_EQ(added["path"], folder_.string());
    EXPECT_EQ(added["enabled"], true);
    EXPECT_EQ(added["missing"], false);
    EXPECT_GT(manager_->config_generation(), before) << "a reload was requested";

    // The format and deleteAfter differ from the first call, yet the folder is refused: the path
    // alone decides what a duplicate is.
    refused("add_watch_folder",
            {{"path", folder_.string()}, {"outputFormat", "srt"}, {"deleteAfter", true}},
            "'" + folder_.string() + "' is already being watched");
    const auto trailing = add(folder_.string() + "/");
    EXPECT_EQ(stored()["watch_folders"].size(), 2u) << "a trailing separator is another path";
    EXPECT_EQ(stored()["watch_folders"][1]["id"], trailing["id"]) << "added last";

    const fs::path file = home_.root() / "file.wav";
    wim_dax::test::write_file(file, "x");
    // A plain file and a path that does not exist get the same message.
    for (const auto& path : {file, home_.root() / "nowhere"}) {
        refused("add_watch_folder",
                {{"path", path.string()}, {"outputFormat", "text"}, {"deleteAfter", false}},
                "'" + path.string() + "' is not a folder");
    }
}

TEST_F(WatchFolderCommandsTest, TheOutputFormatIsReadByItsExactName) {
    EXPECT_EQ(add(folder_, "srt")["output_format"], "srt");
    const auto id = stored()["watch_folders"][0]["id"];
    // The object form of a name, with null as its value, must store the same string as the plain
    // form.
    EXPECT_TRUE(ok("update_watch_folder_format", {{"id", id}, {"outputFormat", {{"vtt", nullptr}}}})
                    .is_null());
    EXPECT_EQ(stored()["watch_folders"][0]["output_format"], "vtt");
    // Names are matched with their case, so "SRT" is unknown although "srt" was accepted above.
    refused("update_watch_folder_format", {{"id", id}, {"outputFormat", "SRT"}},
            "invalid args `outputFormat` for command `update_watch_folder_format`: unknown "
            "variant `SRT`, expected one of `text`, `srt`, `vtt`");
    refused("update_watch_folder_format", {{"id", id}, {"outputFormat", 1}},
            "invalid args `outputFormat` for command `update_watch_folder_format`: invalid type: "
            "integer `1`, expected string or map");
}

TEST_F(WatchFolderCommandsTest, ListComputesMissingAndChangesFollowTheIds) {
    const fs::path other = home_.root() / "other";
    fs::create_directories(other);
    const std::string a = add(folder_)["id"];
    add(other);
    // Removed after it was added, since adding a path that is no folder is refused. The list has
    // to notice this by looking at the disk when asked.
    fs::remove_all(other);
    const auto listed = ok("list_watch_folders");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["missing"], false);
    EXPECT_EQ(listed[1]["missing"], true);
    EXPECT_EQ(stored()["watch_folders"][1]["missing"], false) << "the store is untouched";

    // The copy carries the same id as the first entry and is put straight into the settings,
    // because the add command would refuse it. The store now holds folder_, other and the copy, in
    // that order.
    change([&](auto& s) { s.watch_folders.push_back(s.watch_folders[0]); });
    EXPECT_TRUE(ok("set_watch_folder_enabled", {{"id", a}, {"enabled", false}}).is_null());
    EXPECT_EQ(stored()["watch_folders"][0]["enabled"], false);
    EXPECT_EQ(stored()["watch_folders"][2]["enabled"], true) << "only the first is changed";
    // Enabling stopped at the first match, but removal takes every entry with the id: 3 entries
    // minus 2 leaves the one for other.
    EXPECT_TRUE(ok("remove_watch_folder", {{"id", a}}).is_null());
    EXPECT_EQ(stored()["watch_folders"].size(), 1u) << "both entries with the id go";
    for (const char* command : {"remove_watch_folder", "list_watch_folder_files"}) {
        refused(command, {{"id", a}}, "watch folder " + a + " not found");
    }
    refused("set_watch_folder_enabled", {{"id", "nope"}, {"enabled", true}},
            "watch folder nope not found");
}

TEST_F(WatchFolderCommandsTest, TheListingStopsAtAThousandSortedFiles) {
    const std::string id = add(folder_)["id"];
    // The remainder by 3 spreads the files evenly, 500 in each of sub0, sub1 and sub2, so the
    // listing has to go into subfolders and still has 500 files more than it may return.
    for (int i = 0; i < 1500; ++i) {
        wim_dax::test::write_file(
            folder_ / ("sub" + std::to_string(i % 3)) / ("take" + std::to_string(i) + ".mp3"), "");
    }
    // The two hidden files and the link sort before "sub", so a listing that let them in would
    // show them among its first entries. The limit of 1000 could not cut them off and hide the
    // mistake.
    wim_dax::test::write_file(folder_ / ".hidden.mp3", "");
    wim_dax::test::write_file(folder_ / ".cache" / "inside.mp3", "");
    fs::create_symlink(folder_ / "sub0" / "take0.mp3", folder_ / "alink.mp3");
    const auto started = std::chrono::steady_clock::now();
    const auto listed = ok("list_watch_folder_files", {{"id", id}});
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // The time is printed for the reader and not checked, so a slow machine does not fail the
    // test.
    std::printf("[WatchFolderCommands] listing 1000 of 1500 media files: %.1f ms\n", ms);
    ASSERT_EQ(listed.size(), 1000u);
    // Kept as paths and not as strings, so the order checked below is the one of fs::path, which
    // compares component by component.
    std::vector<fs::path> paths;
    for (const auto& file : listed) {
        const std::string path = file["path"];
        // Finds a dot at the start of any component, not just of the file name, which also covers
        // .cache/inside.mp3. It needs a test home with no hidden folder in its own path.
        EXPECT_EQ(path.find("/."), std::string::npos) << path;
        EXPECT_NE(path, (folder_ / "alink.mp3").string());
        paths.emplace_back(path);
    }
    EXPECT_TRUE(std::ranges::is_sorted(paths));
    EXPECT_TRUE(listed[0]["relative_path"].get<std::string>().starts_with("sub"));
}

TEST_F(WatchFolderCommandsTest, TranscriptStatusByTheSizesOfBothFiles) {
    const std::string id = add(folder_)["id"];
    constexpr std::uint64_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::uint64_t media;
        std::optional<std::size_t> transcript;  // none: no transcript
        const char* status;
        std::optional<std::string> warning;
    };
    // The size a transcript needs depends on the size of its media file: 500 bytes are too few for
    // 60 MiB, while 250 are enough for 20 MiB. At 1 MiB, 50 bytes are short and 0 bytes have a
    // warning of their own. The pairs lie on both sides of the limits and do not pin their exact
    // values.
    const Case cases[] = {
        {"large-small", 60 * kMiB, 500, "needs_review",
         "Output file is very small for a large media file."},
        {"large-fine", 60 * kMiB, 900, "present", std::nullopt},
        {"medium-small", 20 * kMiB, 150, "needs_review",
         "Output file is very small for this media file."},
        {"medium-fine", 20 * kMiB, 250, "present", std::nullopt},
        {"small-short", kMiB, 50, "needs_review", "Output file is very short."},
        {"small-empty", kMiB, 0, "needs_review", "Output file is empty."},
        {"none", kMiB, std::nullopt, "missing", std::nullopt},
    };
    for (const auto& c : cases) {
        const fs::path media = folder_ / (std::string(c.name) + ".wav");
        wim_dax::test::write_file(media, "");
        // Grows the empty file to its size without writing the content, which keeps a 60 MiB case
        // quick.
        fs::resize_file(media, c.media);
        if (c.transcript) {
            wim_dax::test::write_file(folder_ / (std::string(c.name) + ".txt"),
                                      std::string(*c.transcript, 'w'));
        }
    }
    // The folder's format is text, so a subtitle file beside the media must not count as its
    // transcript, and "none" stays missing despite these 900 bytes.
    wim_dax::test::write_file(folder_ / "none.srt", std::string(900, 's'));
    // The listing comes in its own order, not in that of the cases, so the answers are looked up
    // by file name.
    std::map<std::string, json> by_name;
    for (const auto& file : ok("list_watch_folder_files", {{"id", id}})) {
        by_name[file["relative_path"]] = file;
    }
    for (const auto& c : cases) {
        const auto& file = by_name[std::string(c.name) + ".wav"];
        EXPECT_EQ(file["transcript_status"], c.status) << c.name;
        EXPECT_EQ(file["has_transcript"], c.transcript.has_value()) << c.name;
        // A default json() is null, so a case without a warning expects the key to be there with a
        // null value.
        EXPECT_EQ(file["transcript_warning"], c.warning ? json(*c.warning) : json()) << c.name;
        EXPECT_EQ(file["size_bytes"], c.media) << c.name;
    }
}

TEST_F(WatchFolderCommandsTest, TranscribeFilesRefusesPathsOutOfTheFolder) {
    const std::string id = add(folder_)["id"];
    const fs::path inside = folder_ / "a.wav";
    const fs::path outside = home_.root() / "outside.wav";
    wim_dax::test::write_file(inside, "x");
    wim_dax::test::write_file(outside, "x");
    wim_dax::test::write_file(folder_ / "notes.txt", "x");
    wim_dax::test::write_file(folder_ / ".hidden.wav", "x");
    // One link leads out of the folder and one stays inside. Both must be refused for being links,
    // wherever they point.
    fs::create_symlink(outside, folder_ / "out-link.wav");
    fs::create_symlink(inside, folder_ / "in-link.wav");
    // This path starts with the folder's own text and names a file that exists, so neither a plain
    // prefix check nor a check for existence would refuse it.
    const std::string dotted = (folder_ / ".." / "outside.wav").string();
    struct Case {
        std::vector<std::string> paths;
        std::string error;
    };
    // The first two cases put a good path before the bad one. One bad path must refuse the whole
    // request, so inside must not be queued either.
    const Case cases[] = {
        {{inside.string(), dotted}, "'" + dotted + "' is outside the watched folder"},
        {{inside.string(), (folder_ / "out-link.wav").string()},
         "'" + (folder_ / "out-link.wav").string() + "' is a link"},
        {{(folder_ / "in-link.wav").string()},
         "'" + (folder_ / "in-link.wav").string() + "' is a link"},
        {{(folder_ / ".hidden.wav").string()},
         "'" + (folder_ / ".hidden.wav").string() + "' is hidden"},
        {{(folder_ / "gone.wav").string()},
         "'" + (folder_ / "gone.wav").string() + "' no longer exists"},
        {{(folder_ / "notes.txt").string()},
         "'" + (folder_ / "notes.txt").string() + "' is not a supported audio/video file"},
    };
    for (const auto& c : cases) {
        const auto answer = call("transcribe_watch_folder_files", {{"id", id}, {"paths", c.paths}});
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
    }
    // Queued work would be reported from another thread, so it gets a moment to show up before its
    // absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(host_->progress().empty()) << "nothing was queued";

    const auto queued = ok("transcribe_watch_folder_files",
                           {{"id", id}, {"paths", {inside.string(), inside.string()}}});
    EXPECT_EQ(queued, 1) << "a file named twice is pending once";
    // Waiting for the start makes sure the file is already in work when it is requested again. The
    // gate is not opened until TearDown, and a file still in work adds 0 to the queue.
    ASSERT_TRUE(host_->wait_for("started", 1));
    EXPECT_EQ(host_->stages("started")[0].source_path, inside.string());
    EXPECT_EQ(ok("transcribe_watch_folder_files", {{"id", id}, {"paths", {inside.string()}}}), 0);
}

}  // namespace
}  // namespace wim_dax::commands::file_transcription
