// The Reader's records as files and payloads: their strict readers, the defaults of the
// helper's records, and what the writers make of absent and non-finite values.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "platform/json/json_text_source.h"
#include "reader/reader_document_cache.h"
#include "reader/reader_extraction.h"
#include "reader/reader_library.h"
#include "reader/reader_record_fields.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// JSON has no spelling for NaN, so this value shows what the writers emit for a number they cannot
// write.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads one T and then asks the source to finish, so text left after the value is an error as
// well. A failure in the value is returned first; the check for trailing text runs only once the
// value has been read.
template <typename T>
std::expected<T, std::string> decode(std::string_view text) {
    json::JsonTextSource source(text);
    auto value = bindings::read_json<T>(source);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (auto rest = source.finish(); !rest) {
        return std::unexpected(rest.error());
    }
    return value;
}

// Dereferences the writer's result without checking it, so pass only values that the writer
// accepts.
template <typename T>
std::string compact(const T& value) {
    return *bindings::write_json_text(value);
}

// The inside of a document object without its braces, ending in a comma: a case adds the opening
// brace, then "kind" and "pages", which are left out here. It also lacks "source_modified_ms",
// "thumbnail_data_url" and "title", so the cases that are accepted show that those three may be
// absent.
const std::string kDocumentHead =
    R"("id": "0a", "path": "/p", "name": "p", "size_bytes": 1, "word_count": 0,)"
    R"( "page_count": 0, "extraction_engine": "e", "text": "", "sections": [], )";

// Absence and null are different things here: a missing "text" or "pages" takes its default, while
// an explicit null for either is refused further down. Only an optional value such as a page's
// width takes null.
TEST(ReaderRecords, TheHelpersRecordsTakeTheirDefaults) {
    const auto empty = decode_python_reader_document("{}");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->text, "");
    EXPECT_TRUE(empty->pages.empty());
    EXPECT_EQ(empty->meta.engine, std::nullopt);
    EXPECT_FALSE(empty->thumbnail);

    // The unknown key holds nested arrays and objects, so the reader has to skip a whole value and
    // not just one token. The block without a "kind" becomes "content", a default that the stored
    // records do not have.
    const auto paged = decode_python_reader_document(
        R"({"pages": [{"index": 1, "width": null, "unknown": [1, {"a": 2}]},
                      {"index": 2, "blocks": [{"index": 0, "text": "t"}]}],
            "thumbnail": {"mime_type": "image/png", "base64": "AA"}})");
    ASSERT_TRUE(paged) << paged.error();
    EXPECT_TRUE(paged->pages[0].blocks.empty());
    EXPECT_EQ(paged->pages[0].width, std::nullopt);
    EXPECT_EQ(paged->pages[1].blocks[0].kind, "content");
    EXPECT_EQ(paged->thumbnail->base64, "AA");

    struct Refusal {
        const char* text;
        const char* mentions;
    };
    // Each text is paired with a fragment of the message it must cause. In the last one the object
    // is complete and the error comes from the x on the second line, which only a check after the
    // value can find.
    const Refusal refusals[] = {
        {R"({"text": null})", "string"},
        {R"({"pages": null})", "sequence"},
        {R"({"meta": 3})", "a map"},
        {R"({"thumbnail": {"mime_type": "image/png"}})", "missing field `base64`"},
        {R"({"pages": [{"index": 0, "blocks": [{"index": 0}]}]})", "missing field `text`"},
        {R"({"text": "a", "text": "b"})", "duplicate field `text`"},
        {"{}\n x", "trailing characters"},
    };
    // Each message must also give a position, even where the complaint is about a field that is
    // not there.
    for (const auto& refusal : refusals) {
        const auto refused = decode_python_reader_document(refusal.text);
        ASSERT_FALSE(refused) << refusal.text;
        EXPECT_NE(refused.error().find(refusal.mentions), std::string::npos) << refused.error();
        EXPECT_NE(refused.error().find(" line "), std::string::npos) << refused.error();
        EXPECT_NE(refused.error().find(" column "), std::string::npos) << refused.error();
    }
}

// The stored records share field names with the helper's but not the defaults: a block without
// "kind" or a page without "blocks" is an error here, where the helper's reader fills them in.
TEST(ReaderRecords, TheStoredRecordsAreStrict) {
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;  // empty: accepted
    };
    // The first word of a name picks the type in the loop below: "block", "page" or "bbox", and a
    // whole document for anything else. A new case must follow that. The size cases edit a copy of
    // the head, where the 15 replaced characters are exactly "size_bytes": 1 with its quotes.
    const Case cases[] = {
        {"block without kind", R"({"index": 0, "text": "t"})", "missing field `kind`"},
        {"page without blocks", R"({"index": 0})", "missing field `blocks`"},
        {"kind md", "{" + kDocumentHead + R"("kind": "md", "pages": []})", "unknown variant `md`"},
        {"kind PDF", "{" + kDocumentHead + R"("kind": "PDF", "pages": []})",
         "unknown variant `PDF`"},
        {"kind markdown", "{" + kDocumentHead + R"("kind": "markdown", "pages": []})", ""},
        {"kind pdf", "{" + kDocumentHead + R"("kind": "pdf", "pages": [], "new": 1})", ""},
        {"size -1",
         "{" +
             std::string(kDocumentHead)
                 .replace(kDocumentHead.find("\"size_bytes\": 1"), 15, "\"size_bytes\": -1") +
             R"("kind": "pdf", "pages": []})",
         "integer `-1`, expected u64"},
        {"size 1.5",
         "{" +
             std::string(kDocumentHead)
                 .replace(kDocumentHead.find("\"size_bytes\": 1"), 15, "\"size_bytes\": 1.5") +
             R"("kind": "pdf", "pages": []})",
         "floating point `1.5`, expected u64"},
        {"bbox corner null", R"({"x0": 0, "y0": null, "x1": 1, "y1": 1})", "f64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out as success, and the branches write to it only on failure. This drops the
        // decoded type, so one set of checks below serves all four records.
        std::expected<void, std::string> outcome;
        const std::string_view name = c.name;
        if (name.starts_with("block")) {
            if (auto v = decode<ReaderDocumentBlock>(c.text); !v)
                outcome = std::unexpected(v.error());
        } else if (name.starts_with("page")) {
            if (auto v = decode<ReaderDocumentPage>(c.text); !v)
                outcome = std::unexpected(v.error());
        } else if (name.starts_with("bbox")) {
            if (auto v = decode<ReaderDocumentBbox>(c.text); !v)
                outcome = std::unexpected(v.error());
        } else if (auto v = decode<ReaderDocument>(c.text); !v) {
            outcome = std::unexpected(v.error());
        }
        if (*c.mentions == '\0') {
            EXPECT_TRUE(outcome) << outcome.error();
            continue;
        }
        ASSERT_FALSE(outcome);
        EXPECT_NE(outcome.error().find(c.mentions), std::string::npos) << outcome.error();
        EXPECT_NE(outcome.error().find("column"), std::string::npos) << outcome.error();
    }

    // The envelope's own "source_modified_ms" may be absent too. The closing braces end first the
    // document and then the envelope.
    const auto envelope = decode<ReaderDocumentCacheEnvelope>(
        R"({"source_path": "/p", "source_size": 1, "cached_at_ms": 2, "document": {)" +
        kDocumentHead + R"("kind": "text", "pages": []}})");
    ASSERT_TRUE(envelope) << envelope.error();
    EXPECT_EQ(envelope->source_modified_ms, std::nullopt);
}

TEST(ReaderRecords, AbsentAndNonFiniteValuesAreWrittenAsNull) {
    ReaderDocumentPage page{
        .index = 0, .width = kNaN, .blocks = {{.index = 0, .text = "a", .kind = "k"}}};
    // NaN does not survive the round trip: it is written as null, and null reads back as an absent
    // width. The height and the box were never set and are written as null as well, not left out.
    const auto read_back = decode<ReaderDocumentPage>(compact(page));
    ASSERT_TRUE(read_back);
    EXPECT_EQ(compact(page),
              R"({"index":0,"width":null,"height":null,"blocks":[{"index":0,"text":"a",)"
              R"("kind":"k","bbox":null}]})");
    EXPECT_EQ(read_back->width, std::nullopt);
    EXPECT_EQ(read_back->blocks[0].bbox, std::nullopt);

    // A box with a non-finite corner is written, and the cache then no longer reads.
    wim_dax::test::TempHome home;
    const fs::path folder = home.root() / "reader";
    ReaderDocument document{.id = "0a",
                            .path = "/p",
                            .name = "p",
                            .kind = ReaderDocumentKind::Pdf,
                            .extraction_engine = "e",
                            .pages = {{.index = 0,
                                       .blocks = {{.index = 0,
                                                   .text = "a",
                                                   .kind = "k",
                                                   .bbox = ReaderDocumentBbox{0, kNaN, 1, 1}}}}}};
    // Storing does not look for non-finite numbers, so it succeeds. Loading fails afterwards
    // because a box corner, unlike a page's width, is a plain number with no absent state, as the
    // "bbox corner null" case shows.
    ASSERT_TRUE(store_reader_document(folder, document, 1));
    const std::string file = read_file(reader_document_cache_path(folder, "0a"));
    EXPECT_NE(file.find("\"y0\": null"), std::string::npos) << file;
    // Pins two spaces of indent per level and "id" as the document's first key.
    EXPECT_NE(file.find("\n  \"document\": {\n    \"id\": \"0a\","), std::string::npos) << file;
    EXPECT_NE(file.find("\"sections\": []"), std::string::npos) << file;
    EXPECT_FALSE(load_cached_reader_document(folder, "0a"));

    // The library's empty form and its pretty layout.
    write_file(folder / "library.json", "{}");
    // A library object without "documents" reads as an empty list and is not an error.
    EXPECT_TRUE(read_reader_library(folder)->documents.empty());
    ASSERT_TRUE(write_reader_library(folder, {}));
    // The whole file is compared, so a newline at its end would fail this.
    EXPECT_EQ(read_file(folder / "library.json"), "{\n  \"documents\": []\n}");
}

}  // namespace
}  // namespace wim_dax::reader
