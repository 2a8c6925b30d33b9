// The audiobook export: units from the cache joined into chapters, kept as WAV or encoded by
// ffmpeg (the real one, and a stand-in that records what it is given).
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/text/base64.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "tts/reader_audio/audiobook_encoding.h"
#include "tts/reader_audio/reader_audio_fixture.h"
#include "tts/reader_audio/reader_audiobook_export.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReaderAudioHarness;

// Records its arguments, keeps a copy of the chapter file and the cover's mode, writes the
// output, and fails as `mode` says.
constexpr std::string_view kFakeFfmpeg = R"sh(#!/bin/sh
dir="$(dirname "$0")"
: > "$dir/argv"
for a in "$@"; do printf '%s\n' "$a" >> "$dir/argv"; done
meta="$(sed -n 10p "$dir/argv")"; cp "${meta#file:}" "$dir/meta.txt"
case "$(sed -n 13p "$dir/argv")" in -i) cover="$(sed -n 14p "$dir/argv")"; stat -c %a "${cover#file:}" > "$dir/cover-mode";; esac
for last in "$@"; do :; done
if [ "$(cat "$dir/mode" 2>/dev/null)" = fail ]; then
  echo "Input #0, wav" >&2; printf 'Conversion failed!\r\n' >&2; exit 1
fi
echo encoded > "${last#file:}"
)sh";

// Every test starts with a one-second tone as the audio of a unit, which makes the expected times
// easy to work out: 1,000 ms a unit, plus 120 ms of silence between two units.
class ReaderAudiobookExport : public testing::Test {
protected:
    ReaderAudiobookExport() {
        harness_.render_files({test::tone_file(440, 1.0)});
        // No ffmpeg in fixed folders: a test names the one it means.
        harness_.services.options.ffmpeg_folders = {};
        // The folder is named but not created here. Some tests export into it without making it
        // first, so the export has to create it.
        out_dir_ = harness_.home.root() / "books";
    }

    void use_fake_ffmpeg() {
        const auto fake = harness_.home.root() / "fake" / "ffmpeg";
        fs::create_directories(fake.parent_path());
        test::write_file(fake, kFakeFfmpeg);
        fs::permissions(fake, fs::perms::owner_all);
        harness_.home.set_env("WIM_DAX_FFMPEG", fake.string());
    }
    // Returns the arguments of the latest run, one per row, since the script empties the record
    // each time it starts. Splitting at line ends works as long as no argument contains one.
    std::vector<std::string> fake_argv() const {
        std::vector<std::string> rows;
        std::istringstream lines(test::read_file(harness_.home.root() / "fake" / "argv"));
        for (std::string line; std::getline(lines, line);) {
            rows.push_back(line);
        }
        return rows;
    }
    std::string fake_file(const char* name) const {
        return test::read_file(harness_.home.root() / "fake" / name);
    }

    // Two units in chapter one and one in chapter two, one second each.
    ReaderAudiobookRequest book(std::string format, std::string output) const {
        // The fixed document id makes later exports within a test reuse the units that earlier
        // ones cached; a test that needs new renders has to change it.
        return {.document_id = "3F2A",
                .chapters = {{"Opening", {{"a", "One.", {}}, {"b", "Two.", {}}}},
                             {"Close", {{"c", "Three.", {}}}}},
                .output_path = std::move(output),
                .format = std::move(format),
                .playback_rate = std::nullopt,
                .language = std::nullopt,
                .title = "My Book",
                .author = "Ann Author",
                .cover_data_url = std::nullopt};
    }

    std::string png_data_url() const {
        const auto png = harness_.home.root() / "cover.png";
        const auto made =
            test::run_process({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                               "color=c=red:s=16x16", "-frames:v", "1", png.string()});
        // EXPECT and not ASSERT: a fatal GoogleTest assertion returns without a value, which does
        // not compile in a function that returns a string.
        EXPECT_EQ(made.exit_code, 0) << made.output;
        return "data:image/png;base64," + text::base64_encode(test::read_file(png));
    }

    // Lists the joined chapter audio still lying beside the output; it should be empty after an
    // export, whether that succeeded or failed.
    std::vector<fs::path> temporaries() const { return test::files_ending(out_dir_, ".tmp.wav"); }

    ReaderAudioHarness harness_;
    fs::path out_dir_;
};

TEST_F(ReaderAudiobookExport, M4bWithRealFfmpegCarriesChaptersTagsAndCover) {
    harness_.home.set_env("WIM_DAX_FFMPEG", "/usr/bin/ffmpeg");
    fs::create_directories(out_dir_);
    // The output is given as a relative path, so the working directory has to be the output folder
    // during the export. It is put back before the first assertion, because a failing ASSERT
    // leaves the test at once and later tests would run in the wrong folder.
    const auto previous = fs::current_path();
    fs::current_path(out_dir_);
    // A bare name starting with a dash would be read by ffmpeg as an option, here even as the
    // valid -y. The name must reach ffmpeg as a file, and come back in the result just as it was
    // given.
    auto request = book("m4b", "-y.m4b");
    request.cover_data_url = png_data_url();
    const auto result = export_reader_audiobook(harness_.services, request);
    fs::current_path(previous);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->output_path, "-y.m4b");
    // Three units of 1,000 ms and two gaps of 120 ms: 3,000 + 240 = 3,240.
    EXPECT_EQ(result->duration_ms, 3240u);
    EXPECT_EQ(result->unit_count, 3u);
    EXPECT_EQ(result->chapter_count, 2u);
    EXPECT_EQ(result->format, "m4b");
    const auto output = out_dir_ / "-y.m4b";
    ASSERT_TRUE(fs::is_regular_file(output));

    const auto probed =
        test::run_process({"ffprobe", "-v", "error", "-print_format", "json", "-show_chapters",
                           "-show_format", "-show_streams", "file:" + output.string()});
    ASSERT_EQ(probed.exit_code, 0) << probed.output;
    const auto info = json::parse(probed.output);
    ASSERT_EQ(info["chapters"].size(), 2u) << probed.output;
    // Chapter one is 1,000 + 120 + 1,000 = 2,120 ms. Chapter two starts right there, so the gap
    // between the chapters belongs to it: 120 + 1,000 ms brings the end to 3,240. The chapters
    // leave no hole between them.
    EXPECT_EQ(info["chapters"][0]["start_time"], "0.000000");
    EXPECT_EQ(info["chapters"][0]["end_time"], "2.120000");
    EXPECT_EQ(info["chapters"][0]["tags"]["title"], "Opening");
    EXPECT_EQ(info["chapters"][1]["start_time"], "2.120000");
    EXPECT_EQ(info["chapters"][1]["end_time"], "3.240000");
    EXPECT_EQ(info["chapters"][1]["tags"]["title"], "Close");
    const auto& tags = info["format"]["tags"];
    EXPECT_EQ(tags["title"], "My Book");
    EXPECT_EQ(tags["album"], "My Book");
    EXPECT_EQ(tags["artist"], "Ann Author");
    EXPECT_EQ(tags["album_artist"], "Ann Author");
    // The cover is stored as a video stream marked as an attached picture, and its position among
    // the streams is not assumed.
    bool picture = false;
    for (const auto& stream : info["streams"]) {
        picture = picture || stream["disposition"]["attached_pic"] == 1;
    }
    EXPECT_TRUE(picture) << probed.output;
    EXPECT_TRUE(temporaries().empty());
    // The chapter file takes the output's stem with its own extension and must be gone after the
    // encoding, like the joined WAV and the decoded cover.
    EXPECT_FALSE(fs::exists(out_dir_ / "-y.wimdax-ffmeta"));
    EXPECT_TRUE(test::files_ending(harness_.temp_dir(), ".png").empty());
    EXPECT_EQ(harness_.renderer->renders().at(0).thread_name, "tts-command-reader-audiobook");

    // A variable naming a folder gives way to the ffmpeg on PATH.
    harness_.home.set_env("WIM_DAX_FFMPEG", harness_.home.root().string());
    // The format is accepted with spaces and capitals, and the result reports it as plain "mp3".
    const auto mp3 =
        export_reader_audiobook(harness_.services, book(" MP3 ", (out_dir_ / "b.mp3").string()));
    ASSERT_TRUE(mp3) << mp3.error();
    EXPECT_EQ(mp3->format, "mp3");
    // These print options drop the section wrapper and the key, leaving the bare value and a line
    // end.
    const auto title =
        test::run_process({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                           "default=nw=1:nk=1", (out_dir_ / "b.mp3").string()});
    EXPECT_EQ(title.output, "My Book\n");
    // Every unit came from the cache the first export filled.
    EXPECT_EQ(harness_.renderer->count(), 3u);
}

TEST_F(ReaderAudiobookExport, WavReplacesAnExistingFileWithoutFfmpeg) {
    const auto output = out_dir_ / "book.wav";
    fs::create_directories(out_dir_);
    // This request sets no caller_output, so the old content is replaced even though it is not a
    // WAV. The last test covers the stricter case.
    test::write_file(output, "old");
    const auto result = export_reader_audiobook(harness_.services, book("wav", output.string()));
    ASSERT_TRUE(result) << result.error();
    // Counted in samples at 24,000 a second: 72,000 for the three units and 2 * 2,880 = 5,760 for
    // the gaps, 77,760 in all or 3.24 seconds.
    EXPECT_EQ(test::soxi(output, "s"), std::to_string(3 * 24000 + 2 * 2880));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(ReaderAudiobookExport, TheStandInSeesTheArgumentTableRowsAndThePrivateCover) {
    use_fake_ffmpeg();
    // The temporary WAV's full name is not known in advance, so its shape is checked here and the
    // actual row is then put into the expected table.
    const auto wav_arg = [](const std::string& row) {
        return row.starts_with("file:/") && row.ends_with(".tmp.wav");
    };
    auto mp3 = book("mp3", (out_dir_ / "b.mp3").string());
    ASSERT_TRUE(export_reader_audiobook(harness_.services, mp3));
    auto rows = fake_argv();
    // Checked with ASSERT before indexing, so a shorter argument list ends the test instead of
    // reading past the end.
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_TRUE(wav_arg(rows[5])) << rows[5];
    const std::vector<std::string> mp3_rows{"-nostdin",
                                            "-y",
                                            "-protocol_whitelist",
                                            "file",
                                            "-i",
                                            rows[5],
                                            "-protocol_whitelist",
                                            "file",
                                            "-i",
                                            "file:" + (out_dir_ / "b.wimdax-ffmeta").string(),
                                            "-map",
                                            "0:a",
                                            "-map_metadata",
                                            "1",
                                            "-c:a",
                                            "libmp3lame",
                                            "-b:a",
                                            "128k",
                                            "-write_id3v2",
                                            "1",
                                            "file:" + (out_dir_ / "b.mp3").string()};
    EXPECT_EQ(rows, mp3_rows);

    auto m4b = book("m4b", (out_dir_ / "c.m4b").string());
    m4b.cover_data_url = "data:image/jpeg;base64," + text::base64_encode("jpeg bytes");
    ASSERT_TRUE(export_reader_audiobook(harness_.services, m4b));
    rows = fake_argv();
    // Ten more rows than for MP3. The cover is the third input, hence the map 2:v, while the
    // chapter file stays input 1 and supplies the metadata. Both the order of the inputs and these
    // numbers have to change together.
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_TRUE(
        rows[13].starts_with("file:" + harness_.temp_dir().string() + "/wimdax-reader-cover-"));
    EXPECT_TRUE(rows[13].ends_with(".jpg"));
    const std::vector<std::string> m4b_rows{"-nostdin",
                                            "-y",
                                            "-protocol_whitelist",
                                            "file",
                                            "-i",
                                            rows[5],
                                            "-protocol_whitelist",
                                            "file",
                                            "-i",
                                            "file:" + (out_dir_ / "c.wimdax-ffmeta").string(),
                                            "-protocol_whitelist",
                                            "file",
                                            "-i",
                                            rows[13],
                                            "-map",
                                            "0:a",
                                            "-map",
                                            "2:v",
                                            "-map_metadata",
                                            "1",
                                            "-c:a",
                                            "aac",
                                            "-b:a",
                                            "96k",
                                            "-c:v",
                                            "mjpeg",
                                            "-disposition:v",
                                            "attached_pic",
                                            "-f",
                                            "ipod",
                                            "file:" + (out_dir_ / "c.m4b").string()};
    EXPECT_EQ(rows, m4b_rows);
    // Readable and writable by the owner alone. The script noted the mode during its run, since
    // the cover is deleted before the export returns.
    EXPECT_EQ(fake_file("cover-mode"), "600\n");
    // Skips the five characters of "file:" to get the plain path.
    EXPECT_FALSE(fs::exists(rows[13].substr(5)));
    EXPECT_FALSE(fs::exists(out_dir_ / "c.wimdax-ffmeta"));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(ReaderAudiobookExport, TheChapterFileEscapesValuesAndNamesUntitledChapters) {
    use_fake_ffmpeg();
    auto request = book("mp3", (out_dir_ / "b.mp3").string());
    // Holds the characters that have a meaning in ffmpeg's metadata format: equals sign,
    // semicolon, hash, backslash and line end. Each must come out with a backslash before it, or
    // the title would be cut or read as a new entry.
    request.chapters[0].title = "A=B;C#D\\E\nF";
    ASSERT_TRUE(export_reader_audiobook(harness_.services, request));
    EXPECT_EQ(
        fake_file("meta.txt"),
        ";FFMETADATA1\ntitle=My Book\nalbum=My Book\nartist=Ann Author\nalbum_artist=Ann "
        "Author\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2120\ntitle=A\\=B\\;C\\#D\\\\E\\\nF\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2120\nEND=3240\ntitle=Close\n");

    // A blank title and a missing author write no tags at all, rather than empty ones.
    request.title = "  ";
    request.author.reset();
    // With nothing readable, the first chapter is dropped from the file. The remaining one starts
    // at 0 with no leading gap and ends at 1,000, but its made-up name keeps its place in the
    // request: "Chapter 2", not "Chapter 1".
    request.chapters[0].units = {{"s", "   ", {}}};
    request.chapters[1].title = " ";
    ASSERT_TRUE(export_reader_audiobook(harness_.services, request));
    EXPECT_EQ(fake_file("meta.txt"),
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Chapter 2\n");
}

TEST_F(ReaderAudiobookExport, UnusableCoversAreLeftOut) {
    // One byte over the limit once decoded; the Base64 text is about a third longer.
    const std::string big(8 * 1024 * 1024 + 1, 'x');
    // An unusable cover gives no path and no error, so a bad picture does not stop an export. In
    // the two usable rows the payload is not a real image, so the extension follows the declared
    // media type, not the content. Spaces around the URL are ignored.
    const struct {
        const char* name;
        std::optional<std::string> url;
        std::optional<std::string> extension;
    } cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"an empty payload", "data:image/png;base64,", std::nullopt},
        {"no comma", "data:image/png;base64", std::nullopt},
        {"no base64", "data:image/png," + text::base64_encode("png"), std::nullopt},
        {"bad Base64", "data:image/png;base64,@@@@", std::nullopt},
        {"over 8 MiB", "data:image/png;base64," + text::base64_encode(big), std::nullopt},
        {"a PNG", " data:image/png;base64," + text::base64_encode("png") + " ", ".png"},
        {"a JPEG", "data:image/jpeg;base64," + text::base64_encode("jpeg"), ".jpg"},
    };
    for (const auto& c : cases) {
        const auto cover = write_audiobook_cover(c.url);
        EXPECT_EQ(cover.has_value(), c.extension.has_value()) << c.name;
        if (cover) {
            EXPECT_EQ(cover->extension(), *c.extension) << c.name;
            EXPECT_EQ(cover->parent_path(), harness_.temp_dir()) << c.name;
            // The function leaves the file to its caller, who has to delete it.
            fs::remove(*cover);
        }
    }
}

TEST_F(ReaderAudiobookExport, FailuresNameTheirCauseAndLeaveNothingBehind) {
    const auto output = out_dir_ / "b.mp3";
    fs::create_directories(out_dir_);
    // This content must survive all the failures below, so a failed export may not touch the file
    // already at the output path.
    test::write_file(output, "old");
    {
        // Copied into a string because the pointer from getenv may become invalid once the
        // variable is changed. PATH is restored before the assertions, so a failure here does not
        // leave later tests without their programs.
        const std::string path = std::getenv("PATH");
        harness_.home.set_env("PATH", (harness_.home.root() / "empty-bin").string());
        const auto result =
            export_reader_audiobook(harness_.services, book("mp3", output.string()));
        harness_.home.set_env("PATH", path);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  "ffmpeg is required to export MP3 / M4B audiobooks. Install it (e.g. `sudo apt "
                  "install ffmpeg`) or export WAV instead.");
    }
    use_fake_ffmpeg();
    // In this mode the script prints two lines on standard error and exits with 1 before writing
    // the output. The message must quote the last line, without its carriage return.
    test::write_file(harness_.home.root() / "fake" / "mode", "fail");
    {
        const auto result =
            export_reader_audiobook(harness_.services, book("mp3", output.string()));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(),
                  "ffmpeg failed to encode the audiobook (exit status: 1): Conversion failed!");
    }
    harness_.renderer->failing_texts = {"Two."};
    auto fresh = book("mp3", output.string());
    // The failed encoding above had already rendered "Two." for document 3F2A. Under another id
    // the unit is not cached, so the renderer is asked and fails, after "One." has been produced.
    fresh.document_id = "ABCD";
    // The format is trimmed and put in lower case before it is judged, so " OGG" is reported as
    // 'ogg'. When the path is blank as well, the format error is the one given.
    const struct {
        const char* name;
        ReaderAudiobookRequest request;
        const char* error;
    } cases[] = {
        {"ogg", book(" OGG", output.string()), "Unsupported audiobook format 'ogg'."},
        {"format and path both wrong", book("ogg", " "), "Unsupported audiobook format 'ogg'."},
        {"a blank path", book("m4b", " "), "Choose where to save the audiobook."},
        {"no chapters",
         {.document_id = "3F2A", .output_path = output.string(), .format = "mp3"},
         "There is no readable text to export."},
        {"a render failing on the second unit", fresh, "render failed for Two."},
    };
    for (const auto& c : cases) {
        const auto result = export_reader_audiobook(harness_.services, c.request);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_EQ(test::read_file(output), "old");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_FALSE(fs::exists(out_dir_ / "b.wimdax-ffmeta"));
    // The audio files the renderer handed over have to be deleted too, including the one made
    // before the failing unit.
    for (const auto& chunk : harness_.renderer->handed_out()) {
        EXPECT_FALSE(fs::exists(chunk)) << chunk;
    }
    auto nan = book("wav", output.string());
    nan.playback_rate = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(export_reader_audiobook(harness_.services, nan).error(),
              "Reader playback speed must be a finite number.");
}

TEST_F(ReaderAudiobookExport, FfmpegIsFoundByVariableThenPathThenTheFixedFolders) {
    const auto on_path = harness_.home.root() / "path-bin";
    const auto fixed = harness_.home.root() / "fixed";
    for (const auto& folder : {on_path, fixed}) {
        fs::create_directories(folder);
        test::write_file(folder / "ffmpeg", "#!/bin/sh\n");
    }
    // The first folder does not exist, so the search has to go on to the second.
    const std::vector<fs::path> folders{harness_.home.root() / "none", fixed};
    // The relative entry comes first in PATH, and the result must be the absolute folder behind
    // it.
    harness_.home.set_env("PATH", "relative:" + on_path.string());
    // The variable names a folder, not a file, so it is passed over and PATH decides.
    harness_.home.set_env("WIM_DAX_FFMPEG", harness_.home.root().string());
    EXPECT_EQ(find_audiobook_ffmpeg(folders), on_path / "ffmpeg");
    // PATH still offers an ffmpeg here, so this result shows that the variable comes first.
    harness_.home.set_env("WIM_DAX_FFMPEG", (fixed / "ffmpeg").string());
    EXPECT_EQ(find_audiobook_ffmpeg(folders), fixed / "ffmpeg");
    // With the variable naming a missing file and PATH having no match, the fixed folders are the
    // last resort. Given none of those either, the search returns nothing.
    harness_.home.set_env("WIM_DAX_FFMPEG", (fixed / "missing").string());
    harness_.home.set_env("PATH", "/nowhere");
    EXPECT_EQ(find_audiobook_ffmpeg(folders), fixed / "ffmpeg");
    EXPECT_EQ(find_audiobook_ffmpeg({}), std::nullopt);
}

// A path a caller gave was checked before the long render; what stands there when the finished
// file is put in place is judged again, and only nothing or a file of the format is replaced.
TEST_F(ReaderAudiobookExport, ACallersOutputIsReplacedOnlyByWhatStandsThereWhenTheBookIsDone) {
    use_fake_ffmpeg();
    fs::create_directories(out_dir_);
    // The target of the link in the second row. Its content is compared at the end to show that
    // the export did not write through the link.
    const fs::path elsewhere = harness_.home.root() / "elsewhere.mp3";
    test::write_file(elsewhere, "ID3 kept");
    // The swap runs between the first check and the export, standing in for a change made during a
    // long render. Two rows put something there that must not be replaced; the other two leave
    // nothing, or another MP3, and the book goes in.
    const struct {
        const char* name;
        const char* format;
        std::function<void(const fs::path&)> swap;
        std::string refusal;  // empty: the book is put in place
    } cases[] = {
        {"a WAV swapped for notes", "wav",
         [](const fs::path& out) { test::write_file(out, "my notes"); },
         " exists and is not a WAV file, so it is not replaced."},
        {"an MP3 swapped for a link", "mp3",
         [&](const fs::path& out) {
             fs::remove(out);
             fs::create_symlink(elsewhere, out);
         },
         " is a link; give the file itself."},
        {"an MP3 removed", "mp3", [](const fs::path& out) { fs::remove(out); }, ""},
        {"an MP3 swapped for another MP3", "mp3",
         [](const fs::path& out) { test::write_file(out, "ID3 another"); }, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = out_dir_ / ("book-" + std::to_string(++n) + "." + c.format);
        auto request = book(c.format, out.string());
        // The format is a plain character pointer, so one side is turned into a string to compare
        // the text and not the addresses. The chosen kind tells the export which files it may
        // replace.
        request.caller_output =
            c.format == std::string("wav")
                ? file_access::kWavOutputFile
                : file_access::OutputFileKind{
                      .noun = "MP3 file", .extension = "mp3", .holds_type = file_access::holds_mp3};
        // The file starts out as one of the right kind: a real WAV, or text beginning with ID3,
        // which is enough to pass as an MP3 here.
        test::write_file(out, c.format == std::string("wav")
                                  ? test::read_file(test::tone_file(220, 0.1))
                                  : std::string("ID3 first"));
        // This must pass, so that a refusal further down can come just from what the swap put
        // there.
        ASSERT_TRUE(file_access::check_output_file(out.string(), *request.caller_output));
        c.swap(out);
        // Read before the export, to compare afterwards. A link is left out because reading it
        // would give the content of its target.
        const std::string swapped_in = fs::is_symlink(out) ? "" : test::read_file(out);

        const auto result = export_reader_audiobook(harness_.services, request);
        if (c.refusal.empty()) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(test::read_file(out), "encoded\n");
        } else {
            ASSERT_FALSE(result);
            // The message speaks of the path when a link stands there and of the file otherwise.
            EXPECT_EQ(result.error(), "The " + std::string(fs::is_symlink(out) ? "path" : "file") +
                                          " '" + out.string() + "'" + c.refusal);
            if (!fs::is_symlink(out)) {
                EXPECT_EQ(test::read_file(out), swapped_in) << "what stands there is kept";
            }
        }
    }
    EXPECT_EQ(test::read_file(elsewhere), "ID3 kept") << "nothing is written through a link";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out_dir_)) {
        left.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    // All four outputs are expected, the refused link among them; a leftover temporary would show
    // up as a fifth name.
    std::ranges::sort(left);
    EXPECT_EQ(left,
              (std::vector<std::string>{"book-1.wav", "book-2.mp3", "book-3.mp3", "book-4.mp3"}))
        << "no finished file is left beside them";
}

}  // namespace
}  // namespace wim_dax::tts::reader_audio
