// Preparing a whole document: the document limits, rendering what is missing, the aligner run
// for units without word timings, and the cache status.
#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/process.h"
#include "tts/reader_audio/reader_audio_fixture.h"
#include "tts/reader_audio/reader_audio_preparation.h"
#include "tts/reader_audio/reader_word_timings.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReaderAudioHarness;

// Ids run u0, u1, u2 and so on while the text stays the same, so any difference the cache makes
// between these units can't come from their text. The tests count on it: three units reading
// "Hello there." are expected to give three renders and three word files.
std::vector<ReaderAudioCacheUnit> units(std::size_t count, const std::string& text) {
    std::vector<ReaderAudioCacheUnit> list;
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back({"u" + std::to_string(i), text, std::nullopt});
    }
    return list;
}

// An aligner that writes evenly spread records for every item.
constexpr std::string_view kWritingAligner = R"(
manifest = json.load(open(sys.argv[2]))
for item in manifest["items"]:
    words = item["text"].split()
    json.dump([{"start_ms": i * 10, "end_ms": i * 10 + 5} for i in range(len(words))], open(item["out"], "w"))
)";

class ReaderAudioPreparation : public testing::Test {
protected:
    ReaderAudioPreparation() {
        harness_.render_files({test::tone_file(440, 0.05)});
        harness_.use_stand_in_python();
        harness_.use_aligner(kWritingAligner);
    }

    // The list, language and id are taken by value and moved into the request, so a test can pass
    // the same list again for a second run. The default id keeps repeated calls in one cache
    // folder, which is what lets a later call reuse the audio of an earlier one.
    std::expected<ReaderAudioCachePrepareResult, std::string> prepare(
        std::vector<ReaderAudioCacheUnit> list, std::optional<float> rate = std::nullopt,
        std::optional<std::string> language = std::nullopt, std::string id = "3F2A") {
        return prepare_reader_audio_cache(
            harness_.services, {std::move(id), std::move(list), rate, std::move(language)});
    }
    // Asks about the same default document as prepare, but has no parameter for rate or language.
    // Its answer therefore matches a preparation that left both unset.
    std::expected<ReaderAudioCacheStatus, std::string> status(
        std::vector<ReaderAudioCacheUnit> list, std::string id = "3F2A") {
        return get_reader_audio_cache_status(
            harness_.services, {std::move(id), std::move(list), std::nullopt, std::nullopt});
    }

    ReaderAudioHarness harness_;
};

TEST_F(ReaderAudioPreparation, DocumentLimitsAreCheckedBeforeAnyRender) {
    // 1,500 units of 8,000 characters make exactly 12,000,000, the document limit, with each unit
    // exactly at its own limit too. The text is spaces, so the characters count towards the size
    // while the units are blank and nothing has to be rendered.
    auto at_total = units(1500, test::repeat_text(" ", 8000));
    auto over_total = at_total;
    // One more character, 12,000,001 in total, in a unit that is itself short, so the document
    // limit is the one that trips.
    over_total.push_back({"x", "a", std::nullopt});
    auto too_many = units(20001, "");
    // One readable unit among the blank ones gives a preparation something to render, so the
    // unchanged render count below means that the limit was applied first.
    too_many[0].text = "Hello";
    // Each row sits on or just past a limit. The two-byte row is 8,000 characters but 16,000 bytes
    // of UTF-8, and passes because characters are counted, not bytes. The NaN row also breaks the
    // unit limit, so its message shows that the rate is judged first.
    const struct {
        const char* name;
        std::vector<ReaderAudioCacheUnit> units;
        std::optional<float> rate;
        std::optional<std::string> error;
        std::uint64_t total;
    } cases[] = {
        {"20,000 blank units pass and count for nothing", units(20000, " "), {}, {}, 0},
        {"20,001 units",
         too_many,
         {},
         "This document has too many parts to synthesize (20001); the limit is 20000.",
         0},
        {"8,001 characters",
         units(1, test::repeat_text("a", 8001)),
         {},
         "A reading part is too long to synthesize (8001 characters); the limit is 8000.",
         0},
        {"8,000 two-byte characters pass", units(1, test::repeat_text("\u00e9", 8000)), {}, {}, 1},
        {"exactly 12,000,000 characters pass", at_total, {}, {}, 0},
        {"one character more",
         over_total,
         {},
         "This document is too large to synthesize; the limit is 12000000 characters.",
         0},
        {"NaN before the limits", too_many, std::numeric_limits<float>::quiet_NaN(),
         "Reader playback speed must be a finite number.", 0},
    };
    for (const auto& c : cases) {
        // Rows that pass may render, as the two-byte one does, so a refusal is compared with the
        // count at the start of its own row and not with zero.
        const auto before = harness_.renderer->count();
        const auto result = prepare(c.units, c.rate);
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
            EXPECT_EQ(harness_.renderer->count(), before) << c.name;
            const auto checked = status(c.units);
            // Status is asked without a rate, so it can't report the NaN; for the other refused
            // rows it must give the same message as the preparation.
            if (!c.rate) {
                ASSERT_FALSE(checked) << c.name;
                EXPECT_EQ(checked.error(), *c.error) << c.name;
            }
            continue;
        }
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(result->total_count, c.total) << c.name;
    }
}

TEST_F(ReaderAudioPreparation, RendersWhatIsMissingAndAlignsUnitsWithoutWordFiles) {
    auto list = units(3, "Hello there.");
    // The blank unit goes between readable ones. It must be left out of the totals, so four units
    // give a total of 3, without disturbing its neighbours.
    list.insert(list.begin() + 1, {"blank", "  \n", std::nullopt});
    const auto first = prepare(list);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->total_count, 3u);
    EXPECT_EQ(first->generated_count, 3u);
    EXPECT_EQ(first->reused_count, 0u);
    // Three units, one run: the aligner gets the whole batch in a single manifest instead of being
    // started per unit.
    EXPECT_EQ(harness_.aligner_runs(), 1u);
    const auto words = test::files_ending(harness_.audio_cache_dir("3F2A"), ".words.json");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(harness_.renderer->renders()[0].thread_name, "tts-command-reader-cache-prepare");

    // Every unit cached and aligned: nothing rendered, no aligner.
    const auto second = prepare(list);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->generated_count, 0u);
    EXPECT_EQ(second->reused_count, 3u);
    EXPECT_EQ(harness_.aligner_runs(), 1u);

    // A cached unit that lost its word file is aligned again.
    fs::remove(words[0]);
    ASSERT_TRUE(prepare(list));
    // The aligner ran again while the render count stayed at 3: a lost word file costs an
    // alignment, not new audio.
    EXPECT_EQ(harness_.aligner_runs(), 2u);
    EXPECT_EQ(harness_.renderer->count(), 3u);

    // The sum is taken after the realignment, yet it must also equal the size the second
    // preparation reported earlier. That holds because the aligner's output depends on the text
    // alone: two words give 0 to 5 and 10 to 15 ms again.
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(harness_.audio_cache_dir("3F2A"))) {
        bytes += fs::file_size(entry.path());
    }
    const auto now = status(list);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->total_count, 3u);
    EXPECT_EQ(now->ready_count, 3u);
    EXPECT_EQ(now->missing_count, 0u);
    EXPECT_EQ(now->cache_bytes, bytes);
    EXPECT_EQ(second->cache_bytes, bytes);
}

TEST_F(ReaderAudioPreparation, TheManifestNamesEachUnitWithKeysInByteOrder) {
    // This aligner copies the manifest it is given to a file beside its own script. The copy is
    // needed because the manifest is gone from the temporary folder once the preparation returns,
    // as the last check shows.
    harness_.use_aligner(
        "import shutil\nshutil.copy(sys.argv[2], os.path.join(os.path.dirname(__file__), "
        "'seen.json'))\n");
    // "Auto", a blank language and no language are all written as a JSON null; a real code is
    // trimmed, so "de " becomes "de".
    const struct {
        std::optional<std::string> language;
        const char* written;
    } cases[] = {{"Auto", "null"}, {"de ", "\"de\""}, {"  ", "null"}, {std::nullopt, "null"}};
    for (const auto& c : cases) {
        // Starting from an empty cache folder leaves a single WAV after the preparation, so at(0)
        // is the file of this pass.
        fs::remove_all(harness_.audio_cache_dir("3F2A"));
        ASSERT_TRUE(prepare(units(1, " Hi  you "), std::nullopt, c.language));
        const auto wav = test::files_ending(harness_.audio_cache_dir("3F2A"), ".wav").at(0);
        auto out = wav;
        // Turns name.wav into name.words.json, the path at which the aligner is told to write.
        out.replace_extension("words.json");
        // The whole text is compared, so key order and spacing count: items before language, and
        // out, text, wav inside an item. " Hi  you " loses its outer spaces but keeps the two in
        // the middle.
        EXPECT_EQ(test::read_file(harness_.home.root() / "seen.json"),
                  R"({"items":[{"out":")" + out.string() + R"(","text":"Hi  you","wav":")" +
                      wav.string() + R"("}],"language":)" + c.written + "}");
    }
    // The aligner wrote no word files, so every preparation queued the unit again.
    EXPECT_EQ(harness_.aligner_runs(), 4u);
    EXPECT_TRUE(test::files_ending(harness_.temp_dir(), ".json").empty());
}

TEST_F(ReaderAudioPreparation, TheMarkerDecidesWhetherTheConfiguredPackagesAreInstalled) {
    const auto marker = harness_.data_dir() / "models" / "reader-runtime" / "reader-align.version";
    const auto requirements = harness_.home.root() / "align-requirements.txt";
    test::write_file(requirements, "numpy==1.0 --hash=sha256:00\n");
    const std::string install =
        "install --disable-pip-version-check --no-input --require-hashes -r " +
        requirements.string();
    // The marker is compared without surrounding white space, so padding or a CRLF does not cause
    // an install. With no requirements file configured nothing is installed, even without a
    // marker, and the preparation still succeeds.
    const struct {
        const char* name;
        std::optional<std::string> marker;
        bool configured;
        bool installs;
    } cases[] = {
        {"spaces around the tag", "  reader-align-v2|faster-whisper==1.0.3  ", true, false},
        {"a CRLF ending", "reader-align-v2|faster-whisper==1.0.3\r\n", true, false},
        {"another tag", "reader-align-v1|faster-whisper==0.9\n", true, true},
        {"no marker", std::nullopt, true, true},
        {"nothing configured", std::nullopt, false, false},
    };
    std::size_t unit = 0;
    for (const auto& c : cases) {
        // An earlier row may have left a marker, written by the test or by the install, so each
        // row starts without one.
        fs::remove(marker);
        if (c.marker) {
            fs::create_directories(marker.parent_path());
            test::write_file(marker, *c.marker);
        }
        if (c.configured) {
            harness_.home.set_env("WIM_DAX_READER_ALIGN_REQUIREMENTS", requirements.string());
        } else {
            harness_.home.unset_env("WIM_DAX_READER_ALIGN_REQUIREMENTS");
        }
        // Recorded pip calls add up over the rows, so a row is judged by the increase.
        const auto pips = harness_.pip_calls().size();
        // A new text per row keeps the unit out of the cache. A unit already rendered and aligned
        // would not start the aligner, and the marker would not matter.
        ASSERT_TRUE(prepare(units(1, "Unit " + std::to_string(unit++)))) << c.name;
        const auto calls = harness_.pip_calls();
        ASSERT_EQ(calls.size(), pips + (c.installs ? 1 : 0)) << c.name;
        if (c.installs) {
            EXPECT_EQ(calls.back(), install) << c.name;
            // After an install the marker holds the current tag, replacing an outdated one, so the
            // next alignment can skip pip.
            EXPECT_EQ(test::read_file(marker), "reader-align-v2|faster-whisper==1.0.3\n") << c.name;
        }
    }
}

TEST_F(ReaderAudioPreparation, AlignerFailuresAreLoggedAndThePreparationAnswers) {
    // What the aligner prints on standard error becomes the reason, trimmed; when it prints
    // nothing, the exit status is reported instead.
    const struct {
        const char* name;
        std::string body;
        const char* warning;
    } cases[] = {
        {"an exit without a word", "sys.exit(3)\n",
         "Reader word alignment skipped: Reader aligner exited with status exit status: 3"},
        {"a sentence on standard error",
         "print('  Model files are missing.\\n', file=sys.stderr)\nsys.exit(1)\n",
         "Reader word alignment skipped: Model files are missing."},
    };
    std::size_t unit = 0;
    for (const auto& c : cases) {
        harness_.use_aligner(c.body);
        // A new capture per pass, so the count of 1 covers this row's warning alone.
        test::LogCapture log;
        const auto result = prepare(units(1, "Unit " + std::to_string(unit++)));
        // Alignment is optional: the audio is still generated and the preparation succeeds, with
        // the failure visible just in the log.
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(result->generated_count, 1u);
        EXPECT_EQ(log.count(log::Level::Warn, c.warning), 1u) << c.name;
    }
}

TEST_F(ReaderAudioPreparation, AHungAlignerIsStoppedAtItsLimit) {
    harness_.services.options.aligner_base_limit = 1s;
    const auto pid_file = harness_.home.root() / "aligner.pid";
    // The process id is written before the sleep, so the test can later check that this very
    // process has ended.
    harness_.use_aligner("open('" + pid_file.string() +
                         "', 'w').write(str(os.getpid()))\ntime.sleep(60)\n");
    test::LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    const auto result = prepare(units(1, "Hello there."));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->generated_count, 1u);
    EXPECT_LT(took, 15s) << "a hang guard: the aligner sleeps a minute";
    EXPECT_EQ(log.count(log::Level::Warn,
                        "Reader word alignment skipped: Reader aligner took too long and was "
                        "stopped."),
              1u);
    const pid_t pid = std::stoi(test::read_file(pid_file));
    // Returning in time is not enough: the aligner process itself must be gone, and its manifest
    // removed although it never finished.
    EXPECT_TRUE(test::wait_until_ended(pid));
    EXPECT_TRUE(test::files_ending(harness_.temp_dir(), ".json").empty());
}

TEST_F(ReaderAudioPreparation, StatusAndCacheBytesReadOnlyTheDocumentFolder) {
    const auto list = units(2, "Hello");
    const auto fresh = status(list);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->total_count, 2u);
    EXPECT_EQ(fresh->ready_count, 0u);
    EXPECT_EQ(fresh->missing_count, 2u);
    EXPECT_EQ(fresh->cache_bytes, 0u);
    // Asking for the status must not create the folder.
    EXPECT_FALSE(fs::exists(harness_.audio_cache_dir("3F2A")));

    // The id is checked even when there are no units. "xyz" has no path separator, so the check
    // rejects more than slashes.
    for (const char* id : {"3F/2A", "", "xyz"}) {
        EXPECT_EQ(prepare({}, std::nullopt, std::nullopt, id).error(),
                  "Invalid Reader document id.");
        EXPECT_EQ(status({}, id).error(), "Invalid Reader document id.");
    }

    const auto folder = harness_.audio_cache_dir("3F2A");
    // The files directly in the folder add up to 10 + 7 = 17 bytes, whatever their type; the 1,000
    // bytes in the subfolder are left out.
    fs::create_directories(folder / "old");
    test::write_file(folder / "a.words.json", std::string(10, 'x'));
    test::write_file(folder / "notes.txt", std::string(7, 'y'));
    test::write_file(folder / "old" / "inside.wav", std::string(1000, 'z'));
    // An empty list is no error: the counts are zero and the folder's size is still reported.
    const auto empty = prepare({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->total_count, 0u);
    EXPECT_EQ(empty->generated_count, 0u);
    EXPECT_EQ(empty->cache_bytes, 17u);
    EXPECT_EQ(status({})->cache_bytes, 17u);
}

}  // namespace
}  // namespace wim_dax::tts::reader_audio
