/*
 * Exercises starring, renaming, deleting and listing of library entries against real files in a
 * temporary stories folder. Each test first writes its entries to the index, then changes them
 * through the commands and reads the result back from the library. The tests fix the sort order,
 * the exact matching of ids, how far a deletion may reach on disk, and that changes from several
 * threads do not overwrite each other. Successful changes announce one update each, and failed
 * ones none.
 */
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "story_commands_fixture.h"

#include "../story_test_support.h"
#include "story_studio/commands/story_audio_library_commands.h"
#include "story_studio/story_audio_library.h"
#include "support/file_bytes.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;

// Keeps its own list of entries beside the index on disk. A command changes only the index, so a
// test that adds entries after a deletion must first take the deleted one out of this list.
class StoryLibraryCommands : public test::StoryCommandsTest {
protected:
    // An entry with a real WAV at `output` (relative to the stories folder unless absolute).
    StoryAudioItem add(const std::string& id, const fs::path& output,
                       std::optional<std::string> clips = std::nullopt,
                       std::int64_t created_at_ms = 1000) {
        const fs::path path = output.is_absolute() ? output : stories_ / output;
        fs::create_directories(path.parent_path());
        test::write_clip(path, 2400);
        StoryAudioItem item{.id = id,
                            .title = id,
                            .output_path = path.string(),
                            .clips_path = std::move(clips),
                            .created_at_ms = created_at_ms};
        // The whole list is written again on each call, which also undoes any change that commands
        // have made to the index since the last call.
        items_.push_back(item);
        EXPECT_TRUE(save_story_audio_index(items_));
        return item;
    }

    // Ids in the order the library lists them, so tests can check sorting as well as content.
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        const auto items = list_story_audio();
        EXPECT_TRUE(items) << items.error();
        for (const auto& item : items.value_or(StoryAudioItems{})) {
            ids.push_back(item.id);
        }
        return ids;
    }

    StoryAudioItems items_;
};

TEST_F(StoryLibraryCommands, StarRenameAndIdsCompareExactly) {
    add("old", "old.wav", std::nullopt, 1000);
    add("new", "new.wav", std::nullopt, 2000);
    // Newest first: 2000 comes before 1000. Starred entries go ahead of the others whatever their
    // age, so the star below moves "old" to the front and the second toggle moves it back.
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"new", "old"}));

    auto starred = toggle_story_audio_starred(*app_, "old");
    ASSERT_TRUE(starred) << starred.error();
    EXPECT_TRUE(starred->starred);
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"old", "new"}));
    ASSERT_TRUE(toggle_story_audio_starred(*app_, "old"));
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(events_->count("story-audio-updated"), 2u);

    struct Case {
        std::string title;
        std::string stored;
    };
    // Titles are trimmed, and one that is all blanks becomes the default title. No entry is
    // starred at this point, so "new" is at the front of the list and shows the stored title.
    for (const auto& [title, stored] : std::vector<Case>{
             {"  Rain  ", "Rain"}, {" \t\n ", "Untitled Story"}, {"Storm", "Storm"}}) {
        const auto renamed = rename_story_audio(*app_, "new", title);
        ASSERT_TRUE(renamed) << renamed.error();
        EXPECT_EQ(renamed->title, stored) << title;
        EXPECT_EQ(list_story_audio()->front().title, stored) << title;
    }
    // Two toggles and three renames.
    EXPECT_EQ(events_->count("story-audio-updated"), 5u);

    // Another case, a trailing blank and an empty id must all miss, although titles are trimmed.
    for (const char* id : {"NEW", "new ", ""}) {
        EXPECT_EQ(toggle_story_audio_starred(*app_, id).error(),
                  "Story audio item no longer exists.");
        EXPECT_EQ(rename_story_audio(*app_, id, "x").error(), "Story audio item no longer exists.");
        EXPECT_EQ(delete_story_audio(*app_, id).error(), "Story audio item no longer exists.");
    }
    EXPECT_EQ(events_->count("story-audio-updated"), 5u);
}

TEST_F(StoryLibraryCommands, DeleteNeverReachesOutsideTheLibrary) {
    const fs::path outside = home_.root() / "x";
    struct Case {
        std::string name;
        fs::path output;  // relative: inside the stories folder
        std::optional<fs::path> clips;
        bool output_deleted;
        std::optional<fs::path> folder_kept;  // must still exist
        std::optional<fs::path> folder_gone;  // must be gone
    };
    // A clip folder is removed only if it lies below the stories folder: "clips in stories" would
    // otherwise take the whole library with it, and "clips elsewhere" a foreign folder. The
    // dot-dot path begins with the stories folder but leads out of it, so comparing the start of
    // the text would not be enough to protect that file.
    const std::vector<Case> cases{
        {"render folder", "r1.wav", stories_ / "r1" / "clips.json", true, stories_,
         stories_ / "r1"},
        {"clips in stories", "s.wav", stories_ / "clips.json", true, stories_, std::nullopt},
        {"clips elsewhere", "e.wav", outside / "clips.json", true, outside, std::nullopt},
        {"output outside", outside / "keep.wav", std::nullopt, false, std::nullopt, std::nullopt},
        {"dot-dot output", stories_ / ".." / "dotdot.wav", std::nullopt, false, std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clips) {
            fs::create_directories(c.clips->parent_path());
            wim_dax::test::write_file(*c.clips, "{}");
        }
        const auto item =
            add(c.name, c.output, c.clips ? std::optional(c.clips->string()) : std::nullopt);
        const auto deleted = delete_story_audio(*app_, c.name);
        // Deleting succeeds even when the audio file has to stay: the entry goes, the file does
        // not.
        ASSERT_TRUE(deleted) << deleted.error();
        // Without this the next add() would write the deleted entry back to the index.
        std::erase_if(items_, [&](const StoryAudioItem& i) { return i.id == c.name; });
        EXPECT_EQ(fs::exists(item.output_path), !c.output_deleted);
        if (c.folder_kept) {
            EXPECT_TRUE(fs::is_directory(*c.folder_kept));
        }
        if (c.folder_gone) {
            EXPECT_FALSE(fs::exists(*c.folder_gone));
        }
        const auto ids = listed_ids();
        // Loading drops entries whose file is gone, so the cases that keep their file are the ones
        // that prove the entry itself was removed.
        EXPECT_EQ(std::ranges::count(ids, c.name), 0);
    }
    // The index lies in the stories folder too and must outlive every deletion above.
    EXPECT_TRUE(fs::exists(stories_ / "story-audio-index.json"));
}

// Two entries name the same clips file, as a render and a copy of it might. The first deletion
// removes only its own WAV, since the other entry still needs the clips; the second finds no other
// user and removes the folder.
TEST_F(StoryLibraryCommands, ASharedClipFolderGoesWithTheLastEntry) {
    const fs::path clips = stories_ / "render-7" / "clips.json";
    fs::create_directories(clips.parent_path());
    wim_dax::test::write_file(clips, "{}");
    add("render", "render.wav", clips.string(), 1000);
    add("copy", "copy.wav", clips.string(), 2000);

    ASSERT_TRUE(delete_story_audio(*app_, "render"));
    EXPECT_TRUE(fs::exists(clips));
    EXPECT_FALSE(fs::exists(stories_ / "render.wav"));
    ASSERT_TRUE(delete_story_audio(*app_, "copy"));
    EXPECT_FALSE(fs::exists(clips.parent_path()));
    EXPECT_TRUE(listed_ids().empty());
    EXPECT_EQ(events_->count("story-audio-updated"), 2u);
}

// Each command reads, changes and writes an index shared by all entries. If two threads could
// overlap in that, one would write back an old state of the other's entry, seen here as a lost
// entry, an odd star or an outdated title.
TEST_F(StoryLibraryCommands, ConcurrentStarsAndRenamesLoseNoEntry) {
    constexpr int kEntries = 8;
    // All entries are added before the threads start, because add() changes the fixture's list
    // without a lock.
    for (int i = 0; i < kEntries; ++i) {
        add("e" + std::to_string(i), "e" + std::to_string(i) + ".wav", std::nullopt, 1000 + i);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kEntries; ++t) {
        // The number is captured by value, as the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([this, t] {
            const std::string id = "e" + std::to_string(t);
            // Ten toggles bring the star back to off, and the last rename leaves "title 9".
            for (int round = 0; round < 10; ++round) {
                EXPECT_TRUE(toggle_story_audio_starred(*app_, id));
                EXPECT_TRUE(rename_story_audio(*app_, id, "title " + std::to_string(round)));
            }
        });
    }
    // The list is read only after all threads have ended, so it shows the final state.
    for (auto& thread : threads) {
        thread.join();
    }
    const auto items = list_story_audio();
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), static_cast<std::size_t>(kEntries));
    for (const auto& item : *items) {
        EXPECT_FALSE(item.starred) << item.id;  // toggled an even number of times
        EXPECT_EQ(item.title, "title 9") << item.id;
    }
}

}  // namespace
}  // namespace wim_dax::story_studio
