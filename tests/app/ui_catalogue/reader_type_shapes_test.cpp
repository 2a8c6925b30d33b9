// The reader's documents, library entries, rendered pages and audio records on their tables:
// nullable keys always written, lists never absent, the kinds in snake_case, the library file's
// entries read back equal, and their descriptions.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/commands/reader.h"
#include "app/ui_catalogue/types/commands/tts.h"
#include "bindings/json/json_writer.h"
#include "reader/reader_library.h"
#include "reader/reader_record_fields.h"
#include "support/temp_home.h"
#include "tts/reader_audio/reader_audio_record_fields.h"

namespace wim_dax::bindings {
namespace {

using reader::ReaderDocumentKind;
using test::read_text;

// These names come from two command groups, reader and speech output. The last test asks only that
// the groups contain them, so other types may stand beside these.
constexpr std::string_view kReaderTypeNames[] = {
    "ReaderDocument",          "ReaderDocumentKind",
    "ReaderDocumentPage",      "ReaderDocumentBlock",
    "ReaderDocumentBbox",      "ReaderDocumentSection",
    "ReaderStoredDocument",    "ReaderRenderedPage",
    "ReaderRenderedWord",      "ReaderAudioExportUnit",
    "ReaderAudioExportResult", "ReaderAudiobookChapter",
    "ReaderAudiobookResult",   "ReaderAudioCacheStatus",
    "ReaderAudioCacheUnit",    "ReaderAudioCachePlayResult",
    "ReaderAudioUnitRender",   "ReaderWordTiming",
};

// Builds a library entry whose values would show a loss: a path outside ASCII, and a size of
// 4'294'967'296, which is 2^32 and no longer fits 32 bits. The three times differ by one
// millisecond each, so a mix-up of fields would break equality. Without with_times, the source
// time and the thumbnail stay unset, which gives the null case.
reader::ReaderStoredDocument stored_entry(std::string id, bool with_times) {
    reader::ReaderStoredDocument entry{.id = std::move(id),
                                       .path = "/home/ana/Bücher/notes.md",
                                       .name = "notes.md",
                                       .kind = ReaderDocumentKind::Markdown,
                                       .size_bytes = 4'294'967'296ULL,
                                       .word_count = 12,
                                       .page_count = 1,
                                       .section_count = 3,
                                       .extraction_engine = "builtin-markdown",
                                       .imported_at_ms = 1'700'000'000'000ULL,
                                       .updated_at_ms = 1'700'000'000'001ULL};
    if (with_times) {
        entry.source_modified_ms = 1'699'999'999'999ULL;
        entry.thumbnail_data_url = "data:image/png;base64,iVBORw0KGgo=";
    }
    return entry;
}

TEST(ReaderTypeShapes, DocumentCarriesEveryKeyWithEmptyDivisions) {
    const auto written = write_json_value(reader::ReaderDocument{});
    ASSERT_TRUE(written);
    // Asserted before the keys are read: the field table sets how many keys there are, whether or
    // not they have a value.
    ASSERT_EQ(written->size(), field_infos<reader::ReaderDocument>().size());
    EXPECT_EQ((*written)["pages"], nlohmann::ordered_json::array());
    EXPECT_EQ((*written)["sections"], nlohmann::ordered_json::array());
    EXPECT_EQ((*written)["source_modified_ms"], nullptr);
    EXPECT_EQ((*written)["thumbnail_data_url"], nullptr);
    EXPECT_EQ((*written)["kind"], "text");
    // An ordered_json object keeps its keys in the order they were added, so back() is the value
    // of the key written last.
    EXPECT_EQ(written->back(), nullptr) << "the title comes last";

    // A document written before it had a title reads as one without; one with it keeps it.
    auto older = *written;
    older.erase("title");
    const auto untitled = read_text<reader::ReaderDocument>(older.dump());
    ASSERT_TRUE(untitled) << untitled.error();
    EXPECT_EQ(untitled->title, std::nullopt);
    // Everything but the title is left at its default, and the comparison covers the whole
    // document.
    const reader::ReaderDocument titled{.title = "The River Walk"};
    EXPECT_EQ(read_text<reader::ReaderDocument>(*write_json_text(titled)), titled);

    // A page without a size and a block without a position keep their keys, as null.
    const reader::ReaderDocumentPage page{.index = 2, .blocks = {{.index = 0, .text = "Hi"}}};
    EXPECT_EQ(*write_json_text(page), R"({"index":2,"width":null,"height":null,"blocks":)"
                                      R"([{"index":0,"text":"Hi","kind":"","bbox":null}]})");
    EXPECT_EQ(read_text<reader::ReaderDocumentPage>(*write_json_text(page)), page);
    // An index is unsigned. The -1 is refused and does not wrap round to a huge number.
    const auto negative =
        read_text<reader::ReaderDocumentSection>(R"({"index":-1,"title":"","text":""})");
    ASSERT_FALSE(negative);
    EXPECT_TRUE(negative.error().starts_with("invalid value: integer `-1`, expected usize"))
        << negative.error();
}

TEST(ReaderTypeShapes, KindsTravelInSnakeCase) {
    // A case without a kind is one that has to be refused.
    struct Case {
        std::string word;
        std::optional<ReaderDocumentKind> kind;
    };
    // The words in lower case are accepted and the same words with a capital are not, so the match
    // depends on case.
    const Case cases[] = {{"markdown", ReaderDocumentKind::Markdown},
                          {"text", ReaderDocumentKind::Text},
                          {"pdf", ReaderDocumentKind::Pdf},
                          {"Markdown", std::nullopt},
                          {"Text", std::nullopt}};
    for (const auto& c : cases) {
        const auto read = read_text<ReaderDocumentKind>("\"" + c.word + "\"");
        // The result is turned into an optional, so one comparison catches a wrong kind, a refusal
        // that was not expected and a word accepted by mistake.
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.kind) << c.word;
    }
    EXPECT_EQ(*write_json_text(ReaderDocumentKind::Markdown), "\"markdown\"");
}

TEST(ReaderTypeShapes, LibraryFileEntriesReadBackEqual) {
    // Declared first and so destroyed last: the home outlives the stream and every path that
    // points into it.
    const wim_dax::test::TempHome home;
    const auto folder = home.data_dir() / "reader";
    // One entry has all its values and the other lacks the nullable ones, so the file shows both
    // forms.
    const std::vector<reader::ReaderStoredDocument> entries{stored_entry("a1", true),
                                                            stored_entry("b2", false)};
    ASSERT_TRUE(reader::write_reader_library(folder, entries));
    // The file is first read as plain JSON, without the library's reader. That reader could fill
    // in a missing key unnoticed; the raw text shows what was really written.
    std::ifstream file(folder / "library.json");
    std::stringstream text;
    text << file.rdbuf();
    const auto stored = nlohmann::ordered_json::parse(text.str());
    // The top level is an object with `documents` as its sole key, not a bare list.
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored["documents"].size(), 2u);
    for (const auto& entry : stored["documents"]) {
        EXPECT_EQ(entry.size(), field_infos<reader::ReaderStoredDocument>().size());
    }
    // The second entry was built without a thumbnail, and its key is there all the same.
    EXPECT_EQ(stored["documents"][1]["thumbnail_data_url"], nullptr);
    const auto read = reader::read_reader_library(folder);
    ASSERT_TRUE(read) << read.error();
    // Vectors are compared, so the entries must also keep their order.
    EXPECT_EQ(read->documents, entries);
}

TEST(ReaderTypeShapes, RenderedPageCarriesSixKeysNoneNull) {
    // The word is given by position: the text, then x0, y0, x1 and y1. The fractions used, such as
    // 792.5 and 72.25, are exact in binary, so their text comes out short and can be compared
    // literally.
    const reader::ReaderRenderedPage page{.index = 0,
                                          .width = 612,
                                          .height = 792.5,
                                          .scale = 1.5f,
                                          .image_data_url = "data:image/png;base64,AA==",
                                          .words = {{"Hi", 72.25, 700, 90.5, 712}}};
    const auto written = *write_json_value(page);
    ASSERT_EQ(written.size(), 6u);
    for (const auto& [key, value] : written.items()) {
        EXPECT_FALSE(value.is_null()) << key;
    }
    // Whole numbers in these fields are written with a fraction, 612 as 612.0 and 700 as 700.0,
    // because the fields are floating point.
    EXPECT_EQ(*write_json_text(page),
              R"({"index":0,"width":612.0,"height":792.5,"scale":1.5,)"
              R"("image_data_url":"data:image/png;base64,AA==","words":)"
              R"([{"text":"Hi","x0":72.25,"y0":700.0,"x1":90.5,"y1":712.0}]})");
    // A page without words gives an empty list, so this key is never null either.
    EXPECT_EQ(write_json_value(reader::ReaderRenderedPage{})->at("words"),
              nlohmann::ordered_json::array());
}

TEST(ReaderTypeShapes, AudioUnitsCarryNullPresetsAndEmptyChapters) {
    // An unset preset becomes null while an unset list of units becomes an empty list; both keys
    // are written.
    EXPECT_EQ(*write_json_text(tts::reader_audio::ReaderAudioCacheUnit{.id = "u1", .text = "Hi"}),
              R"({"id":"u1","text":"Hi","preset_id":null})");
    EXPECT_EQ(*write_json_text(tts::reader_audio::ReaderAudiobookChapter{.title = "One"}),
              R"({"title":"One","units":[]})");
    // The preset may be missing on input, where it reads as null; the text may not.
    const auto unit = read_text<tts::reader_audio::ReaderAudioCacheUnit>(R"({"id":"u","text":""})");
    ASSERT_TRUE(unit) << unit.error();
    EXPECT_EQ(unit->preset_id, std::nullopt);
    // What is written for an empty chapter is not assumed on input: `units` has to be given, if
    // only as an empty list.
    const auto chapter = read_text<tts::reader_audio::ReaderAudiobookChapter>(R"({"title":"x"})");
    ASSERT_FALSE(chapter);
    EXPECT_TRUE(chapter.error().starts_with("missing field `units`")) << chapter.error();
}

TEST(ReaderTypeShapes, DescriptionsEqualTheWrittenTables) {
    EXPECT_EQ(test::described_text(kReaderTypeNames), test::golden_text("reader_type_shapes.txt"));
    const auto grouped = test::grouped_names(app::ui_catalogue::types::kCommandsReaderTypes,
                                             app::ui_catalogue::types::kCommandsTtsTypes);
    // This looks one way only: each listed name must be in the groups, and a failure names the one
    // that is not.
    for (const auto name : kReaderTypeNames) {
        EXPECT_TRUE(grouped.contains(name)) << name;
    }
}

}  // namespace
}  // namespace wim_dax::bindings
