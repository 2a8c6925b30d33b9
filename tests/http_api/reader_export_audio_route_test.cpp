// POST /v1/reader/export-audio over a real server: text documents read by the Reader, cut into
// units and chapters, and exported by the Reader's audiobook export over a fake speech engine
// (and the system's ffmpeg for MP3).
#include "http_api/reader_export_audio_route.h"

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "http_api/reader_export_units.h"
#include "reader/reader_fixtures.h"
#include "reader_audio_route_fixture.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tts::reader_audio::ReaderAudiobookChapter;

// Tests the export in two layers. The plain tests feed tables to the functions that cut sections
// into chapters, build file names and normalize formats; the server tests post a document and then
// inspect the written audio with soxi or ffprobe. Within one server test the audio cache and the
// count of renders carry over from request to request, so the order of its exports matters. The
// constant is the silence between two units: 2880 samples at 24,000 per second are 120 ms.
constexpr std::uint64_t kGapSamples = 2880;

// The parts of a unit that the tables compare. An empty preset_id means that no voice was chosen,
// neither for the section nor as the default.
struct UnitRow {
    std::string id;
    std::string text;
    std::optional<std::string> preset_id;
};
struct ChapterRow {
    std::string title;
    std::vector<UnitRow> units;
};

std::vector<ChapterRow> rows_of(const std::vector<ReaderAudiobookChapter>& chapters) {
    std::vector<ChapterRow> rows;
    for (const auto& chapter : chapters) {
        ChapterRow row{chapter.title, {}};
        for (const auto& unit : chapter.units) {
            row.units.push_back({unit.id, unit.text, unit.preset_id});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Flattens the chapters, so a list of lengths does not show where one chapter ends. Lengths are
// bytes, which differ from characters as soon as the text leaves ASCII.
std::vector<std::size_t> unit_lengths(const std::vector<ReaderAudiobookChapter>& chapters) {
    std::vector<std::size_t> lengths;
    for (const auto& chapter : chapters) {
        for (const auto& unit : chapter.units) {
            lengths.push_back(unit.text.size());
        }
    }
    return lengths;
}

// Each sentence is length characters with its full stop, and single spaces join them: sentences(5,
// 100) has 5 * 100 + 4 = 504 characters. length must be at least 1, because length - 1 is unsigned
// and would wrap at 0.
std::string sentences(std::size_t count, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? " " : "") + std::string(length - 1, 'a') + ".";
    }
    return text;
}

TEST(ReaderExportRoute, SectionsAreCutIntoUnitsAndChaptersAsTheTableSays) {
    using reader::ReaderDocumentSection;
    const std::string long_word(1000, 'w');
    // A unit holds at most 480 characters. The second row has 239 + 1 + 1 + 240 = 481, so it is
    // cut after the full stop and the space is dropped. Four sentences of 100 with three spaces
    // make 403, and a fifth would make 504, so it starts a new unit. The ellipsis is one character
    // but three bytes, hence 239 + 3 = 242. In the last row two sentences would make 801, so each
    // stands alone and the limit of 3 stops inside the first section.
    const struct {
        const char* name;
        std::vector<ReaderDocumentSection> sections;
        ReaderSectionVoices voices;
        std::optional<std::uint64_t> limit;
        std::vector<std::size_t> lengths;
    } length_cases[] = {
        {"480 characters are one unit", {{0, "T", std::string(480, 'a')}}, {}, {}, {480}},
        {"481 characters are cut into sentences",
         {{0, "T", std::string(239, 'a') + ". " + std::string(240, 'b')}},
         {},
         {},
         {240, 240}},
        {"a 1000-character word", {{0, "T", long_word}}, {}, {}, {480, 480, 40}},
        {"an ellipsis ends a sentence (bytes counted here)",
         {{0, "T", std::string(239, 'a') + "\u2026 " + std::string(240, 'b')}},
         {},
         {},
         {242, 240}},
        {"sentences packed up to 480", {{0, "T", sentences(5, 100)}}, {}, {}, {403, 100}},
        {"three units of five",
         {{0, "T", sentences(5, 400)}, {1, "U", "More."}},
         {},
         3,
         {400, 400, 400}},
    };
    for (const auto& c : length_cases) {
        EXPECT_EQ(unit_lengths(reader_export_chapters(c.sections, c.voices, {}, c.limit)),
                  c.lengths)
            << c.name;
    }

    // Section 2 is both excluded and given a voice, section 1 has an entry without a voice, and
    // section 9 does not exist in the document below. Section 4 gets no entry at all.
    ReaderSectionVoices voices;
    voices.excluded.insert(2);
    voices.presets[2] = "narrator";
    voices.presets[1] = std::nullopt;
    voices.presets[3] = "bold";
    voices.presets[9] = "nobody";
    // Ids are made of the section index, the paragraph and the piece within it, so s0-p1-c0 is the
    // second paragraph of section 0. A line of only spaces and tabs counts as blank, and CR LF is
    // one line break, not two. A blank title falls back to the index plus one.
    const struct {
        const char* name;
        std::vector<ReaderDocumentSection> sections;
        std::vector<ChapterRow> chapters;
    } shape_cases[] = {
        {"lines of one paragraph", {{0, "Intro", "A\nB\nC"}}, {{"Intro", {{"s0-p0-c0", "A B C"}}}}},
        {"a blank line ends a paragraph",
         {{0, "Intro", "A\nB\n \t\nC"}},
         {{"Intro", {{"s0-p0-c0", "A B"}, {"s0-p1-c0", "C"}}}}},
        {"CR-only and CR LF line breaks",
         {{0, "Intro", "A\rB\r\rC\r\n\r\nD"}},
         {{"Intro", {{"s0-p0-c0", "A B"}, {"s0-p1-c0", "C"}, {"s0-p2-c0", "D"}}}}},
        {"a blank title and index 0", {{0, "   ", "Hi."}}, {{"Section 1", {{"s0-p0-c0", "Hi."}}}}},
        {"blank sections make no chapter", {{0, "A", "\n \n"}, {1, "B", ""}}, {}},
    };
    for (const auto& c : shape_cases) {
        const auto got = rows_of(reader_export_chapters(c.sections, {}, {}, {}));
        // The sizes are asserted before the loops index both lists side by side.
        ASSERT_EQ(got.size(), c.chapters.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].title, c.chapters[i].title) << c.name;
            ASSERT_EQ(got[i].units.size(), c.chapters[i].units.size()) << c.name;
            for (std::size_t u = 0; u < got[i].units.size(); ++u) {
                EXPECT_EQ(got[i].units[u].id, c.chapters[i].units[u].id) << c.name;
                EXPECT_EQ(got[i].units[u].text, c.chapters[i].units[u].text) << c.name;
            }
        }
    }

    // Indexes start at 1 here, so they differ from the positions in the list. Excluding 2 must
    // drop \"Two\"; going by position would drop \"Three\".
    const std::vector<ReaderDocumentSection> four = {
        {1, "One", "a."}, {2, "Two", "b."}, {3, "Three", "c."}, {4, "Four", "d."}};
    const auto voiced = rows_of(reader_export_chapters(four, voices, "house", {}));
    ASSERT_EQ(voiced.size(), 3u) << "the exclusion wins over the voice of section 2";
    EXPECT_EQ(voiced[0].units[0].preset_id, "house") << "an entry without a voice";
    EXPECT_EQ(voiced[1].title, "Three");
    EXPECT_EQ(voiced[1].units[0].preset_id, "bold");
    EXPECT_EQ(voiced[2].units[0].preset_id, "house");
    EXPECT_EQ(rows_of(reader_export_chapters(four, {}, {}, {}))[0].units[0].preset_id,
              std::nullopt);
}

TEST(ReaderExportRoute, DefaultFileNamesKeepTheStemsLettersDigitsAndUnderscores) {
    // Runs of other characters become one dash, and dashes at the ends go: in \"My Book (2nd ed)\"
    // the space and bracket give a single dash and the closing bracket none. A stem with nothing
    // left becomes reader-export. The stem of \".epub\" is the whole name, since a leading dot
    // does not start an extension. Letters outside ASCII are dropped, as the second row shows.
    const struct {
        const char* source;
        const char* format;
        const char* name;
    } cases[] = {
        {"/docs/My Book (2nd ed).pdf", "m4b", "My-Book-2nd-ed-U.m4b"},
        {"/docs/\xc3\x89te.txt", "wav", "te-U.wav"},
        {"/docs/.epub", "mp3", "epub-U.mp3"},
        {"/docs/---.pdf", "wav", "reader-export-U.wav"},
        {"/docs/snake_case.v2.md", "wav", "snake_case-v2-U.wav"},
        {"/docs/\xff\xfe.txt", "wav", "reader-export-U.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reader_export_file_name(c.source, "U", c.format), c.name) << c.source;
    }
    // Case and surrounding blanks are ignored. An unknown, empty or absent format gives wav
    // instead of an error.
    const struct {
        std::optional<std::string> given;
        const char* format;
    } formats[] = {{" MP3 ", "mp3"}, {"m4b", "m4b"}, {"ogg", "wav"},
                   {"wave", "wav"},  {"", "wav"},    {{}, "wav"}};
    for (const auto& f : formats) {
        EXPECT_EQ(normalize_reader_export_format(f.given), f.format) << f.given.value_or("none");
    }
}

// The ReaderAudioApi base is built first and has already started the server when this constructor
// runs, so the environment is settled before the first request, not before the start. A test that
// needs the real extractor sets these variables again in its own body.
struct ReaderExportRouteServer : ::testing::Test, test::ReaderAudioApi {
    ReaderExportRouteServer() {
        harness.home.unset_env("WIM_DAX_READER_PYTHON");
        harness.home.set_env("WIM_DAX_READER_EXTRACTOR",
                             (harness.home.root() / "none.py").string());
    }

    fs::path document(const std::string& name, const std::string& text) {
        const auto path = harness.home.root() / "docs" / name;
        fs::create_directories(path.parent_path());
        wim_dax::test::write_file(path, text);
        return path;
    }
    test::Reply export_audio(Json body) {
        return api.call("POST", "/v1/reader/export-audio", body.dump());
    }
    fs::path export_dir() const { return harness.data_dir() / "local-api" / "reader-exports"; }
};

TEST_F(ReaderExportRouteServer, AWavExportJoinsEveryUnitWithGapsIntoTheDefaultFolder) {
    // Two sections of three units each.
    const auto notes = document("Field notes.txt", sentences(5, 200) + "\n\n" + sentences(10, 100));
    // Blank and null options must act as if they were left out: the export goes to the default
    // folder, with no limit on units.
    const auto reply = export_audio({{"source_path", " " + notes.string() + " "},
                                     {"format", "wave"},
                                     {"output_path", "  "},
                                     {"section_voices", nullptr},
                                     {"max_units", nullptr},
                                     {"title", nullptr}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto answer = Json::parse(reply.body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"document_id", "document_name", "section_count",
                                        "unit_count", "output_path", "duration_ms", "format"}));
    EXPECT_EQ(answer["document_name"], "Field notes.txt");
    EXPECT_EQ(answer["section_count"], 2);
    EXPECT_EQ(answer["unit_count"], 6);
    EXPECT_EQ(answer["format"], "wav");
    const fs::path written = answer["output_path"].get<std::string>();
    EXPECT_EQ(written.parent_path(), export_dir());
    // The name ends in a random version 4 UUID, recognised by the 4 that opens its third group and
    // by 8, 9, a or b opening the fourth.
    EXPECT_TRUE(std::regex_match(written.filename().string(),
                                 std::regex("Field-notes-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                            "[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.wav")))
        << written;
    EXPECT_EQ(wim_dax::test::soxi(written, "r"), "24000");
    EXPECT_EQ(wim_dax::test::soxi(written, "c"), "1");
    EXPECT_EQ(wim_dax::test::soxi(written, "b"), "16");
    const auto renders = harness.renderer->renders();
    ASSERT_EQ(renders.size(), 6u);
    // Six units have five gaps. The units are 401, 401, 200, 403, 403 and 201 characters long,
    // 2009 in all, so 2009 * 240 + 5 * 2880 = 496,560 samples, which last 20,690 ms.
    std::uint64_t samples = 5 * kGapSamples;
    for (const auto& render : renders) {
        samples += render.request.text.size() * test::kSamplesPerCharacter;
    }
    EXPECT_EQ(wim_dax::test::read_pcm16_samples(written).size(), samples);
    // Adding 12000, half the sample rate, rounds to the nearest millisecond.
    EXPECT_EQ(answer["duration_ms"], (samples * 1000 + 12000) / 24000);
    EXPECT_EQ(harness.renderer->renders().at(0).thread_name, "tts-command-reader-audiobook");

    fs::create_directories(harness.home.root() / "out");
    // Limited to three units, this export needs just those of the first section, which the full
    // export above has already rendered.
    const auto limited =
        export_audio({{"source_path", notes.string()},
                      {"output_path", (harness.home.root() / "out" / "x.wav").string()},
                      {"max_units", 3}});
    ASSERT_EQ(limited.status, 200) << limited.body;
    EXPECT_EQ(Json::parse(limited.body)["unit_count"], 3);
    EXPECT_EQ(Json::parse(limited.body)["output_path"],
              (harness.home.root() / "out" / "x.wav").string());
    EXPECT_EQ(harness.renderer->count(), 6u) << "the same units come from the cache";
}

TEST_F(ReaderExportRouteServer, AnMp3HasOneChapterPerSectionAndTheTitleAsWritten) {
    // The fixture clears the folders searched for ffmpeg, so an MP3 or M4B export needs the
    // program named here.
    harness.home.set_env("WIM_DAX_FFMPEG", "/usr/bin/ffmpeg");
    const auto notes =
        document("book.md", "First part words.\n\n" + sentences(10, 190) + "\n\nLast part.");
    const auto out = harness.home.root() / "out" / "book.mp3";
    fs::create_directories(out.parent_path());
    // The title holds line breaks and the signs that ffmpeg's metadata format treats as special.
    // If the line break ended the title, the following [CHAPTER] would open a further chapter, so
    // both the title and the number of chapters are checked below.
    const std::string title = "A\n[CHAPTER]\ntitle=x; #1\r[CHAPTER]";
    const auto reply = export_audio({{"source_path", notes.string()},
                                     {"output_path", out.string()},
                                     {"format", " MP3 "},
                                     {"title", title},
                                     {"author", "Ann"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto answer = Json::parse(reply.body);
    EXPECT_EQ(answer["format"], "mp3");
    const auto sections = answer["section_count"].get<std::size_t>();
    // With a single section, the chapter count below could not tell one chapter per section from
    // one for the whole book.
    ASSERT_GE(sections, 2u) << reply.body;
    const auto probe =
        wim_dax::test::run_process({"ffprobe", "-v", "error", "-print_format", "json",
                                    "-show_chapters", "-show_format", out.string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.output;
    const auto probed = nlohmann::json::parse(probe.output);
    // Asserted first because probed is const, where looking up an absent key is undefined
    // behaviour.
    ASSERT_TRUE(probed["format"].contains("tags")) << probe.output;
    EXPECT_EQ(probed["chapters"].size(), sections) << probe.output;
    EXPECT_EQ(probed["format"]["tags"]["title"], title) << probe.output;
    EXPECT_EQ(probed["format"]["tags"]["artist"], "Ann") << probe.output;
}

TEST_F(ReaderExportRouteServer, AnM4bOfMarkdownNamesItsChapterWithoutHeadingMarks) {
    // Replaces the fixture's absent extractor with the real script.
    harness.home.set_env("WIM_DAX_FFMPEG", "/usr/bin/ffmpeg");
    harness.home.set_env("WIM_DAX_READER_PYTHON", "/usr/bin/python3");
    harness.home.set_env("WIM_DAX_READER_EXTRACTOR", READER_EXTRACTOR_SCRIPT);
    const auto plan = document(
        "Trip Plan.md", "# Trip Plan\n\nWe leave **early**.\n\n## Monday\n\n- Pack the bags\n");
    const auto out = harness.home.root() / "out" / "Trip Plan.m4b";
    fs::create_directories(out.parent_path());
    const auto reply = export_audio(
        {{"source_path", plan.string()}, {"output_path", out.string()}, {"format", "m4b"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto probe = wim_dax::test::run_process(
        {"ffprobe", "-v", "error", "-print_format", "json", "-show_chapters", out.string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.output;
    const auto probed = nlohmann::json::parse(probe.output);
    std::vector<std::string> titles;
    for (const auto& chapter : probed["chapters"]) {
        titles.push_back(chapter["tags"]["title"]);
    }
    // One chapter is expected for both headings: the title loses its \"# \", and \"## Monday\"
    // starts no chapter of its own.
    EXPECT_EQ(titles, (std::vector<std::string>{"Trip Plan"})) << probe.output;
}

// Without a title from the caller, a book is named by its own title and a text by its file.
TEST_F(ReaderExportRouteServer, AnM4bWithoutAGivenTitleTakesTheBooksTitleElseTheFileName) {
    harness.home.set_env("WIM_DAX_FFMPEG", "/usr/bin/ffmpeg");
    const auto book = harness.home.root() / "docs" / "river-walk.epub";
    fs::create_directories(book.parent_path());
    reader::test::make_fixture({"river-epub", book.string()});
    const auto notes = document("Field notes.txt", "Words to read.");
    // The book's own title differs from its stem, river-walk, so the tag shows which of the two
    // was used.
    const struct {
        fs::path source;
        const char* title;
    } cases[] = {{book, "The River Walk"}, {notes, "Field notes"}};
    for (const auto& c : cases) {
        const auto out = harness.home.root() / "out" / (c.source.stem().string() + ".m4b");
        fs::create_directories(out.parent_path());
        const auto reply = export_audio(
            {{"source_path", c.source.string()}, {"output_path", out.string()}, {"format", "m4b"}});
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto probe = wim_dax::test::run_process(
            {"ffprobe", "-v", "error", "-print_format", "json", "-show_format", out.string()});
        ASSERT_EQ(probe.exit_code, 0) << probe.output;
        const auto tags = nlohmann::json::parse(probe.output)["format"]["tags"];
        EXPECT_EQ(tags["title"], c.title) << probe.output;
        EXPECT_EQ(tags["album"], c.title) << probe.output;
    }
}

TEST_F(ReaderExportRouteServer, RefusalsComeInTheRoutesOrder) {
    const auto notes = document("notes.txt", "Words to read.");
    const auto missing = harness.home.root() / "docs" / "missing.txt";
    // The rows pin which check comes first. A missing file is reported even when max_units is 0,
    // so the document is read before the limit is checked. Column 54 is the brace that closes the
    // voice object, where the absent key is noticed; the path \"x\" is not looked at by then. 1e39
    // fits a double but not a float, whose largest value is about 3.4e38, and is answered with
    // 500, not 400.
    const test::PostCase cases[] = {
        {"no source_path", "{}", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `source_path` "
         "at line 1 column 2"},
        {"a voice without section_index",
         Json{{"source_path", "x"}, {"section_voices", {{{"preset_id", "p"}}}}}.dump(), true, 422,
         "Failed to deserialize the JSON body into the target type: missing field "
         "`section_index` at line 1 column 54"},
        {"blanks", R"({"source_path":"   "})", true, 400,
         R"({"error":"Reader source_path is required."})"},
        {"max_units 0 of a missing file",
         Json{{"source_path", missing.string()}, {"max_units", 0}}.dump(), true, 400,
         Json{{"error", "The document '" + missing.string() + "' does not exist."}}.dump()},
        {"max_units 0", Json{{"source_path", notes.string()}, {"max_units", 0}}.dump(), true, 400,
         R"({"error":"max_units must be greater than zero."})"},
        {"every section left out",
         Json{{"source_path", notes.string()},
              {"section_voices", {{{"section_index", 0}, {"enabled", false}}}}}
             .dump(),
         true, 400, R"({"error":"Reader document produced no speakable sections."})"},
        {"a rate past the float range",
         Json{{"source_path", notes.string()}, {"playback_rate", 1e39}}.dump(), true, 500,
         R"({"error":"Reader playback speed must be a finite number."})"},
    };
    test::expect_post_replies(api, "/v1/reader/export-audio", cases);
    // The refused requests still leave the default folder behind, but no file in it and no render.
    EXPECT_TRUE(fs::is_directory(export_dir())) << "made even when the read fails";
    EXPECT_TRUE(fs::is_empty(export_dir()));
    EXPECT_EQ(harness.renderer->count(), 0u);
}

}  // namespace
}  // namespace wim_dax::http_api
