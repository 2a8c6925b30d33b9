/*
 * Exercises the list of story audio kept in story-audio-index.json inside the stories folder.
 * Loading compares that index with the WAV files beside it: unlisted files gain an entry whose id
 * starts with "file:", entries whose file is gone are dropped, and an unchanged index is left
 * unwritten. upsert_story_audio_item also scans, then replaces entries that share the id or the
 * path, and saving sorts the list. Tests look at the returned items and, through index_entries, at
 * what is really on disk. The temporary home gives each test a folder of its own.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/wav_header.h"
#include "story_studio/story_audio_library.h"
#include "story_test_support.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::story_studio {
namespace {

using wim_dax::test::read_file;
using wim_dax::test::write_file;

constexpr const char* kUuid = "0b8f7c4e-2d1a-4c3b-9e5f-6a7b8c9d0e1f";

// A PCM header for any channel count, followed by `data_bytes` zero bytes.
std::string wav_file(std::uint16_t channels, std::uint32_t rate, std::uint32_t data_bytes) {
    std::string bytes = "RIFF";
    // 36 is what the header holds after this field: 4 bytes of WAVE, 24 of the fmt chunk and 8
    // that open the data chunk. With 100 data bytes the size is 136 and the whole file 144 bytes
    // long.
    audio_toolkit::append_le32(bytes, 36 + data_bytes);
    bytes += "WAVEfmt ";
    audio_toolkit::append_le32(bytes, 16);
    audio_toolkit::append_le16(bytes, 1);
    audio_toolkit::append_le16(bytes, channels);
    audio_toolkit::append_le32(bytes, rate);
    // Bytes per second, then bytes per frame below: two bytes for each channel's sample. At 24000
    // in stereo these are 96000 and 4.
    audio_toolkit::append_le32(bytes, rate * channels * 2);
    audio_toolkit::append_le16(bytes, static_cast<std::uint16_t>(channels * 2));
    audio_toolkit::append_le16(bytes, 16);
    bytes += "data";
    audio_toolkit::append_le32(bytes, data_bytes);
    bytes.append(data_bytes, '\0');
    return bytes;
}

std::vector<std::string> ids(const StoryAudioItems& items) {
    std::vector<std::string> list;
    for (const auto& item : items) {
        list.push_back(item.id);
    }
    return list;
}

class StoryAudioLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = stories_dir();
        // home_ is built before SetUp runs, so the folder is looked up with the temporary home in
        // place. A failed ASSERT here keeps the test body from running with an empty stories_.
        ASSERT_TRUE(dir) << dir.error();
        stories_ = *dir;
    }

    std::filesystem::path index() const { return stories_ / "story-audio-index.json"; }

    // A WAV in the stories directory, stamped later than the last one. File times come from the
    // kernel's coarse clock, which moves in ticks of several milliseconds, so the next file
    // waits until a fresh file would be stamped after this one.
    std::filesystem::path add_wav(const std::string& name, std::size_t samples = 2400) {
        auto made = test::write_clip(stories_ / name, samples);
        const auto probe = stories_ / ".stamp-probe";
        const auto stamp = file_stamp_ms(made);
        for (int tries = 0; tries < 1000; ++tries) {
            // The probe is made anew each time, since writing to an existing file would leave its
            // creation time as it was. After 1000 tries the loop gives up, and the order of stamps
            // is then not assured.
            write_file(probe, "");
            const bool later = file_stamp_ms(probe) > stamp;
            std::filesystem::remove(probe);
            if (later) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return made;
    }

    // As the library reads it: the creation time where kept, else the modification time.
    static std::int64_t file_stamp_ms(const std::filesystem::path& path) {
        struct statx facts {};
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &facts) != 0) {
            return 0;
        }
        // stx_mask tells which times the file system supplied; without its bit stx_btime holds no
        // usable time.
        const auto& time = (facts.stx_mask & STATX_BTIME) != 0 ? facts.stx_btime : facts.stx_mtime;
        return time.tv_sec * 1000 + time.tv_nsec / 1'000'000;
    }

    StoryAudioItems index_entries() const {
        // Reads the file without load_story_audio_items, whose scan could add or drop entries and
        // hide what was really written.
        auto items = parse_story_audio_index(read_file(index()));
        EXPECT_TRUE(items) << items.error();
        return items.value_or(StoryAudioItems{});
    }

    static StoryAudioItem entry(const std::string& id, const std::filesystem::path& path,
                                std::int64_t created = 0, bool starred = false) {
        return {.id = id,
                .title = id,
                .output_path = path.string(),
                .created_at_ms = created,
                .starred = starred};
    }

    wim_dax::test::TempHome home_;
    std::filesystem::path stories_;
};

TEST_F(StoryAudioLibrary, ScansTheFolderIntoTheIndexOnceAndThenLeavesItAlone) {
    // The title comes from the name: a closing id of 32 hex digits, with or without dashes, is cut
    // off and the remaining dashes become spaces. The 2 of Take-2 is no such id and stays. Files
    // are added oldest first and so are listed in reverse.
    add_wav(std::string("Evening-Walk-") + kUuid + ".wav", 36000);
    add_wav("Take-2.wav");
    add_wav("Night-0123456789abcdef0123456789ABCDEF.wav");
    const auto first = load_story_audio_items();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(ids(*first), (std::vector<std::string>{
                               "file:Night-0123456789abcdef0123456789ABCDEF.wav", "file:Take-2.wav",
                               std::string("file:Evening-Walk-") + kUuid + ".wav"}));
    EXPECT_EQ((*first)[0].title, "Night");
    EXPECT_EQ((*first)[1].title, "Take 2");
    EXPECT_EQ((*first)[2].title, "Evening Walk");
    EXPECT_EQ((*first)[2].duration_ms, 1500u);
    EXPECT_EQ((*first)[2].sample_rate_hz, 24000u);
    EXPECT_EQ((*first)[2].kind, StoryAudioKind::StoryRender);
    EXPECT_EQ(index_entries(), *first);

    // A second load with nothing new must not write at all; equal bytes alone would not reveal a
    // rewrite with the same content, so the file time is compared too.
    const auto bytes = read_file(index());
    const auto written_at = std::filesystem::last_write_time(index());
    const auto second = load_story_audio_items();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(read_file(index()), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(index()), written_at);
}

TEST_F(StoryAudioLibrary, ScannedFilesTakeWhatTheirNameAndHeaderTell) {
    const auto started = now_unix_ms();
    // An upper-case suffix and a name that is only a suffix are passed over. A .wav file without a
    // readable header is listed all the same, with length 0 and the usual rate of 24000.
    write_file(stories_ / "x.WAV", wav_file(1, 24000, 100));
    write_file(stories_ / ".wav", wav_file(1, 24000, 100));
    write_file(stories_ / "notes.wav", "these are words");
    const auto old = test::write_clip(stories_ / "old.wav", 10);
    // Puts the modification time a day before 1970. The entry must still be dated near the start
    // of the test, with a second of slack for file clocks that lag behind now_unix_ms.
    const timespec before_1970[2] = {{-86400, 0}, {-86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), before_1970, 0), 0);
    std::filesystem::create_directories(stories_ / "projects" / "p");
    const auto items = load_story_audio_items();
    ASSERT_TRUE(items) << items.error();
    const auto listed = ids(*items);
    const std::set<std::string> found(listed.begin(), listed.end());
    EXPECT_EQ(found, (std::set<std::string>{"file:notes.wav", "file:old.wav"}));
    for (const auto& item : *items) {
        EXPECT_GE(item.created_at_ms, started - 1000) << item.id << " is dated now";
        if (item.id == "file:notes.wav") {
            EXPECT_EQ(item.duration_ms, 0u);
            EXPECT_EQ(item.sample_rate_hz, 24000u);
            EXPECT_EQ(item.title, "notes");
        }
    }
    using std::chrono::system_clock;
    EXPECT_EQ(unix_ms_at(system_clock::time_point(std::chrono::seconds(-1))), 0);
    EXPECT_EQ(unix_ms_at(system_clock::time_point(std::chrono::microseconds(1500999))), 1500);
}

TEST_F(StoryAudioLibrary, EntriesFollowTheirFilesAndTheIndexIsReadStrictly) {
    const auto kept = add_wav("kept.wav");
    const auto gone = add_wav("gone.wav");
    ASSERT_TRUE(load_story_audio_items());
    std::filesystem::remove(gone);
    const auto items = load_story_audio_items();
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(ids(*items), (std::vector<std::string>{"file:kept.wav"}));
    EXPECT_EQ(ids(index_entries()), (std::vector<std::string>{"file:kept.wav"}));

    // Together with starred these fields are enough for an entry; kind, sample rate, cast count
    // and others left out take defaults. The path goes into the JSON unescaped, so it must contain
    // no quote or backslash. It names a real file, as the load would otherwise drop the entry and
    // list kept.wav under a scanned id.
    const std::string required = R"("id":"a","title":"A","script_text":"","output_path":")" +
                                 kept.string() +
                                 R"(","created_at_ms":5,"duration_ms":1,"line_count":0)";
    write_file(index(), "[{" + required + R"(,"starred":true}])");
    const auto defaults = load_story_audio_items();
    ASSERT_TRUE(defaults) << defaults.error();
    ASSERT_EQ(defaults->size(), 1u);
    EXPECT_EQ((*defaults)[0].kind, StoryAudioKind::StoryRender);
    EXPECT_EQ((*defaults)[0].sample_rate_hz, 24000u);
    EXPECT_EQ((*defaults)[0].cast_count, 0u);
    EXPECT_TRUE((*defaults)[0].starred);

    // The texts that would end in a column number stop before it where the length of the temporary
    // path would change it.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } broken[] = {
        {"NoStarred", "[{" + required + "}]",
         "Failed to parse story audio index: missing field `starred` at line 1 column "},
        {"Empty", "", "Failed to parse story audio index: EOF while parsing a value at line 1 "},
        {"UnknownMode", "[{" + required + R"(,"starred":true,"sound_mode":"Sfx"}])",
         "Failed to parse story audio index: unknown variant `Sfx`, expected one of `sfx`, "
         "`ambience`, `music`, `song`, `composition` at line 1 column "},
        {"TextAfterTheArray", "[] x", "Failed to parse story audio index: trailing characters"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        write_file(index(), c.text);
        const auto load = load_story_audio_items();
        ASSERT_FALSE(load);
        EXPECT_TRUE(load.error().starts_with(c.error)) << load.error();
        EXPECT_EQ(read_file(index()), c.text) << "a broken index is not rewritten";
    }
}

TEST_F(StoryAudioLibrary, UpsertReplacesTheSameEntryByIdOrPath) {
    const auto a = add_wav("a.wav");
    const auto b = add_wav("b.wav");
    ASSERT_TRUE(save_story_audio_index({entry("x", a)}));
    // b.wav has no entry yet, so the upsert's scan adds it, while x gives way to y because both
    // name a.wav.
    ASSERT_TRUE(upsert_story_audio_item(entry("y", a)));
    auto entries = index_entries();
    const auto listed = ids(entries);
    const std::set<std::string> found(listed.begin(), listed.end());
    EXPECT_EQ(found, (std::set<std::string>{"file:b.wav", "y"}));

    // The old y matches by id and file:b.wav by path, so one new entry replaces two. The scan
    // comes before the replacement, when a.wav was still listed under the old y, and therefore
    // a.wav gets no entry in this call.
    ASSERT_TRUE(upsert_story_audio_item(entry("y", b)));
    entries = index_entries();
    ASSERT_EQ(entries.size(), 1u) << "both the old y and the scanned b are replaced";
    EXPECT_EQ(entries[0].output_path, b.string());

    const auto c = test::write_clip(stories_ / "c.wav", 10);
    // Without an index the scan lists c.wav first, and the new entry then takes its place by path;
    // no file:c.wav entry remains.
    std::filesystem::remove(index());
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    ASSERT_TRUE(upsert_story_audio_item(entry("render-1", c)));
    EXPECT_EQ(ids(index_entries()), (std::vector<std::string>{"render-1"}));
}

TEST_F(StoryAudioLibrary, ListsStarredFirstThenNewestAndKeepsTies) {
    // Starred c (3) and a (1) come first, then e (9), then b and d, which tie at 5 and keep their
    // given order. The paths do not exist, so the check reads the index directly; a load would
    // drop these entries.
    StoryAudioItems items{entry("a", "/a", 1, true), entry("b", "/b", 5), entry("c", "/c", 3, true),
                          entry("d", "/d", 5), entry("e", "/e", 9)};
    ASSERT_TRUE(save_story_audio_index(items));
    EXPECT_EQ(ids(items), (std::vector<std::string>{"a", "b", "c", "d", "e"}))
        << "the caller's list keeps its order";
    EXPECT_EQ(ids(index_entries()), (std::vector<std::string>{"c", "a", "e", "b", "d"}));
}

TEST_F(StoryAudioLibrary, TheIndexHasItsExactFormAndBothFormsRead) {
    const StoryAudioItem sound{.id = "s1",
                               .kind = StoryAudioKind::Sound,
                               .project_id = "MyStory",
                               .title = "Rain",
                               .output_path = "/s/rain.wav",
                               .created_at_ms = -5,
                               .duration_ms = 3000,
                               .generation_time_ms = 12,
                               .sample_rate_hz = 44100,
                               .sound_mode = StorySoundMode::Ambience,
                               .starred = true};
    const StoryAudioItem render{.id = "r1",
                                .title = "Tale",
                                .script_text = "Ann: Hi",
                                .line_instructions = {{1, "soft"}},
                                .output_path = "/s/tale.wav",
                                .clips_path = "/s/projects/p/clips.json",
                                .created_at_ms = 1700000000000,
                                .duration_ms = 1500,
                                .line_count = 1,
                                .cast_count = 1,
                                .generation_time_ms = 900,
                                .expression_tags_used = true,
                                .inline_prompt_used = true,
                                .audio_effect = StoryAudioEffectPreset::WarmRoom,
                                .source_model_id = "m"};
    const std::string sound_text = R"({
    "id": "s1",
    "kind": "sound",
    "project_id": "MyStory",
    "title": "Rain",
    "script_text": "",
    "line_instructions": [],
    "output_path": "/s/rain.wav",
    "clips_path": null,
    "created_at_ms": -5,
    "duration_ms": 3000,
    "line_count": 0,
    "cast_count": 0,
    "generation_time_ms": 12,
    "sample_rate_hz": 44100,
    "expression_tags_used": false,
    "inline_prompt_used": false,
    "audio_effect": "clean",
    "sound_mode": "ambience",
    "source_model_id": null,
    "starred": true
  })";
    const std::string golden = "[\n  " + sound_text + R"(,
  {
    "id": "r1",
    "kind": "story_render",
    "project_id": null,
    "title": "Tale",
    "script_text": "Ann: Hi",
    "line_instructions": [
      {
        "line_number": 1,
        "style_instructions": "soft"
      }
    ],
    "output_path": "/s/tale.wav",
    "clips_path": "/s/projects/p/clips.json",
    "created_at_ms": 1700000000000,
    "duration_ms": 1500,
    "line_count": 1,
    "cast_count": 1,
    "generation_time_ms": 900,
    "sample_rate_hz": 24000,
    "expression_tags_used": true,
    "inline_prompt_used": true,
    "audio_effect": "warm_room",
    "sound_mode": null,
    "source_model_id": "m",
    "starred": false
  }
])";
    // The render is given first and is far newer, yet the starred sound is written ahead of it.
    ASSERT_TRUE(save_story_audio_index({render, sound}));
    EXPECT_EQ(read_file(index()), golden);
    EXPECT_EQ(parse_story_audio_index(golden).value(), (StoryAudioItems{sound, render}));

    std::string compact = sound_text;
    // Stripping the spaces gives the compact form only because no value of this sound contains
    // one; the render's "Ann: Hi" would be damaged.
    std::erase(compact, '\n');
    std::erase(compact, ' ');
    EXPECT_EQ(sound.serialize(), compact);

    const std::string values =
        R"("s1","sound","MyStory","Rain","",[],"/s/rain.wav",null,-5,3000,0,0,12,44100,)"
        R"(false,false,"clean","ambience",null,true)";
    EXPECT_EQ(StoryAudioItem::deserialize("[" + values + "]").value(), sound);
    // Cutting at the last comma leaves 19 values. The error points at the closing bracket, which
    // follows the opening bracket and the values and so stands in column size + 2.
    const std::string nineteen = values.substr(0, values.rfind(','));
    EXPECT_EQ(StoryAudioItem::deserialize("[" + nineteen + "]").error(),
              "invalid length 19, expected struct StoryAudioItem with 20 elements at line 1 "
              "column " +
                  std::to_string(nineteen.size() + 2));
    EXPECT_TRUE(StoryAudioItem::deserialize(R"(["s1","sound","MyStory"])")
                    .error()
                    .starts_with("invalid length 3, expected struct StoryAudioItem with 20 "
                                 "elements"));
}

TEST_F(StoryAudioLibrary, OutputNamesAreSlugsOfTheTitle) {
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // Each inner space turns into one dash and dashes stay, so "a - b" gives three in a row. Tabs,
    // dots, slashes and the exclamation mark are dropped, which keeps a title like "x/../y.z" from
    // naming another folder. A title with nothing usable left falls back to a fixed name, and a
    // long one is cut to 100 characters.
    const struct {
        std::string title;
        std::string slug;
    } cases[] = {{" Night Train! ", "Night-Train"},
                 {"a - b", "a---b"},
                 {"\u041d\u043e\u0447\u044c", "Story Studio"},
                 {"a\tb", "ab"},
                 {"x/../y.z", "xyz"},
                 {std::string(300, 'L'), std::string(100, 'L')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto path = new_story_audio_output_path(c.title);
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(path->parent_path(), stories_);
        const auto name = path->filename().string();
        ASSERT_EQ(name.size(), c.slug.size() + 1 + 36 + 4);
        EXPECT_EQ(name.substr(0, c.slug.size() + 1), c.slug + "-");
        EXPECT_TRUE(std::regex_match(name.substr(c.slug.size() + 1, 36), uuid)) << name;
        EXPECT_TRUE(name.ends_with(".wav"));
        EXPECT_TRUE(write_story_wav(*path, test::constant(10, 0.1f), 24000)) << "it writes";
    }
    EXPECT_EQ(story_title_or_default(" \t\u3000"), "Untitled Story");
    EXPECT_EQ(story_title_or_default(" Tale "), "Tale");
}

TEST_F(StoryAudioLibrary, HeaderReadersUseTheHeaderAlone) {
    // Duration is frames over rate: 72000 bytes are 36000 mono frames, or 1500 ms at 24000, and
    // the same time in stereo takes 144000 bytes. Three frames at 2000 are 1.5 ms and round to 2.
    // A rate of 0 gives 0 instead of a division by zero.
    const struct {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint32_t data_bytes;
        std::uint32_t duration_ms;
    } cases[] = {{"Frames36000", 1, 24000, 72000, 1500},
                 {"HalfRoundsAway", 1, 2000, 6, 2},
                 {"RateZero", 1, 0, 100, 0},
                 {"StereoCountsFrames", 2, 24000, 144000, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = home_.root() / (std::string(c.name) + ".wav");
        write_file(path, wav_file(c.channels, c.rate, c.data_bytes));
        EXPECT_EQ(read_wav_duration_ms(path).value(), c.duration_ms);
        EXPECT_EQ(read_wav_sample_rate(path).value(), c.rate);
    }
    const auto text = home_.root() / "text.wav";
    write_file(text, "plain words");
    EXPECT_TRUE(
        read_wav_duration_ms(text).error().starts_with("Failed to read story WAV metadata: "));
    EXPECT_TRUE(read_wav_sample_rate(home_.root() / "none.wav")
                    .error()
                    .starts_with("Failed to read story WAV metadata: "));
}

TEST_F(StoryAudioLibrary, WithoutADataFolderEveryOperationSaysSo) {
    // Environment and user id belong to the whole process, and root once given up cannot be taken
    // back, so this runs in a child that reports through its returned text.
    const auto report = test::run_in_child([] {
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        // A user the system does not know has no home directory either.
        if (::setuid(54321) != 0) {
            return std::string("not root");
        }
        const auto dir = stories_dir();
        const auto load = load_story_audio_items();
        return (dir ? std::string("found") : dir.error()) + "\n" +
               (load ? std::string("loaded") : load.error());
    });
    if (report == "not root") {
        GTEST_SKIP() << "only root can become a user without a home directory";
    }
    const std::string expected =
        "Failed to resolve app data directory: The application data folder cannot be found: no "
        "home directory is known for this user.";
    EXPECT_EQ(report, expected + "\n" + expected);
}

TEST_F(StoryAudioLibrary, AFailedSaveKeepsThePreviousIndex) {
    const auto kept = add_wav("kept.wav");
    ASSERT_TRUE(save_story_audio_index({entry("old", kept)}));
    const auto old_bytes = read_file(index());
    // The script text alone takes 8192 bytes, so the new index cannot fit under the limit of 4096
    // and its write fails partway.
    const auto report = test::run_with_file_size_limit(4096, [&] {
        StoryAudioItem big = entry("new", kept);
        big.script_text = std::string(8192, 's');
        auto saved = save_story_audio_index({big});
        return saved ? std::string("saved") : saved.error();
    });
    EXPECT_TRUE(report.starts_with("Failed to write story audio index: ")) << report;
    EXPECT_EQ(read_file(index()), old_bytes);
    const auto load = load_story_audio_items();
    ASSERT_TRUE(load) << load.error();
    EXPECT_EQ(ids(*load), (std::vector<std::string>{"old"}));
    // The whole listing is compared, so a half-written helper file would show.
    EXPECT_EQ(test::names_in(stories_),
              (std::vector<std::string>{"kept.wav", "story-audio-index.json"}));
}

TEST_F(StoryAudioLibrary, UpsertsOfManyThreadsAreAllKept) {
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    // Each thread writes only to its own slot, which exists before the threads start, and the
    // slots are read after the joins, so no lock is needed.
    std::vector<std::string> failures(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const auto id = "t" + std::to_string(t) + "-" + std::to_string(i);
                // The clip is on disk before its upsert, so another thread's scan may list it
                // first under a file: id. The upsert has to replace that entry by path, or the
                // clip would be listed twice.
                const auto path = test::write_clip(stories_ / (id + ".wav"), 24);
                if (auto done = upsert_story_audio_item(entry(id, path, i)); !done) {
                    failures[t] = done.error();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& failure : failures) {
        EXPECT_EQ(failure, "");
    }
    const auto entries = index_entries();
    const auto listed = ids(entries);
    const std::set<std::string> unique(listed.begin(), listed.end());
    // 8 * 25 = 200 clips, one entry for each. An update lost between reading and writing the index
    // could leave a clip out or listed under its file: id. The index is read directly because a
    // load would scan again and fill such gaps.
    EXPECT_EQ(listed.size(), 200u);
    EXPECT_EQ(unique.size(), 200u);
    EXPECT_FALSE(unique.contains("file:t0-0.wav"));
}

}  // namespace
}  // namespace wim_dax::story_studio
