// The document cache files and the library file, read and written in a temporary home.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reader/reader_document_cache.h"
#include "reader/reader_library.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// Only the id varies between calls. The page has a width but no height, and the document has no
// title, so both set and absent optionals occur. The golden text below spells out these same
// values, so the two have to change together.
ReaderDocument small_document(std::string id) {
    return {.id = std::move(id),
            .path = "/tmp/a.txt",
            .name = "a.txt",
            .kind = ReaderDocumentKind::Text,
            .size_bytes = 12,
            .word_count = 2,
            .page_count = 1,
            .extraction_engine = "native-fallback",
            .text = "Hello world",
            .pages = {{.index = 0,
                       .width = 612.5,
                       .blocks = {{.index = 0,
                                   .text = "Hello world",
                                   .kind = "content",
                                   .bbox = ReaderDocumentBbox{1.5, 2, 3.25, 4}}}}},
            .sections = {{.index = 0, .title = "Hello world", .text = "Hello world"}}};
}

// The expected file for small_document with the id 00000000000000aa. Absent optionals appear as
// null, and whole numbers in floating-point fields keep a decimal, so a corner of 2 becomes 2.0.
// Later tests cut pieces out of this text by exact match, so a change of layout or key order
// affects them as well.
constexpr const char* kGoldenCache = R"({
  "source_path": "/tmp/a.txt",
  "source_size": 12,
  "source_modified_ms": null,
  "cached_at_ms": 5,
  "document": {
    "id": "00000000000000aa",
    "path": "/tmp/a.txt",
    "name": "a.txt",
    "kind": "text",
    "size_bytes": 12,
    "source_modified_ms": null,
    "word_count": 2,
    "page_count": 1,
    "extraction_engine": "native-fallback",
    "thumbnail_data_url": null,
    "text": "Hello world",
    "pages": [
      {
        "index": 0,
        "width": 612.5,
        "height": null,
        "blocks": [
          {
            "index": 0,
            "text": "Hello world",
            "kind": "content",
            "bbox": {
              "x0": 1.5,
              "y0": 2.0,
              "x1": 3.25,
              "y1": 4.0
            }
          }
        ]
      }
    ],
    "sections": [
      {
        "index": 0,
        "title": "Hello world",
        "text": "Hello world"
      }
    ],
    "title": null
  }
})";

// Each test gets a fresh fixture and with it a temporary home of its own, so no files carry over
// from one test to the next.
class ReaderDocumentCache : public testing::Test {
protected:
    // Only names the folder and does not create it; the code under test has to cope with its
    // absence.
    fs::path folder() const { return home_.root() / "reader"; }
    wim_dax::test::TempHome home_;
};

// The exact text is checked through the encoder, where cached_at_ms can be fixed at 5. Storing
// takes no time argument, so that path is checked by loading the document back and comparing
// values.
TEST_F(ReaderDocumentCache, StoredFileMatchesTheGoldenText) {
    const auto encoded =
        encode_reader_document_cache({.source_path = "/tmp/a.txt",
                                      .source_size = 12,
                                      .cached_at_ms = 5,
                                      .document = small_document("00000000000000aa")});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, kGoldenCache);

    ASSERT_TRUE(store_reader_document(folder(), small_document("00000000000000aa"), 12));
    const auto loaded = load_cached_reader_document(folder(), "00000000000000aa");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->document, small_document("00000000000000aa"));
    EXPECT_EQ(loaded->source_size, 12u);
}

// Each file is the golden text with one change, saved under a short name. The id inside stays
// 00000000000000aa, and 0c and 0d still load, so the file name and the inner id need not agree.
TEST_F(ReaderDocumentCache, LoadingIgnoresBrokenFilesAndForeignIds) {
    const fs::path documents = folder() / "documents";
    std::string golden = kGoldenCache;
    write_file(documents / "0a.json", golden + " x");
    std::string missing = golden;
    // The 21 characters are the whole line, from its two leading spaces to its newline. What
    // remains is valid JSON, so the missing field is the only reason to refuse it.
    missing.erase(missing.find("  \"cached_at_ms\": 5,\n"), 21);
    write_file(documents / "0b.json", missing);
    std::string extra = golden;
    // Position 2 is just after the opening brace and its newline, so the unknown key becomes the
    // first member.
    extra.insert(2, "\"extra\": [1, {\"a\": null}],\n  ");
    write_file(documents / "0c.json", extra);
    // Written before documents had a title.
    std::string untitled = golden;
    // The 19 characters begin at the comma after "sections". Removing only the key and value would
    // leave that comma dangling and make the file invalid for another reason.
    untitled.erase(untitled.find(",\n    \"title\": null"), 19);
    write_file(documents / "0d.json", untitled);
    // This file is valid and lies one level above the documents folder, exactly where the id
    // "../x" would lead. The load below must therefore fail because of the id and not because
    // nothing is there.
    write_file(folder() / "x.json", golden);

    EXPECT_FALSE(load_cached_reader_document(folder(), "0a"));
    EXPECT_FALSE(load_cached_reader_document(folder(), "0b"));
    EXPECT_TRUE(load_cached_reader_document(folder(), "0c"));
    const auto older = load_cached_reader_document(folder(), "0d");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->document, small_document("00000000000000aa"));
    EXPECT_FALSE(load_cached_reader_document(folder(), "../x"));
    EXPECT_FALSE(load_cached_reader_document(folder(), "absent"));
    // Storing applies the same rule to the id, but it reports a message where loading just returns
    // nothing.
    const auto refused = store_reader_document(folder(), small_document("../x"), 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid Reader document id.");
}

TEST_F(ReaderDocumentCache, StoringUpdatesTheLibraryNewestFirst) {
    ASSERT_TRUE(store_reader_document(folder(), small_document("aa"), 12));
    ASSERT_TRUE(store_reader_document(folder(), small_document("bb"), 12));
    // "bb" was stored last, so "aa" is expected at index 1. The comparisons with first[1] below
    // depend on that order.
    const auto first = read_reader_library(folder())->documents;
    // The times are in milliseconds and the check below wants a strictly greater one; two stores
    // within the same millisecond would give equal values.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a later clock reading
    ASSERT_TRUE(store_reader_document(folder(), small_document("aa"), 12));
    const auto library = read_reader_library(folder())->documents;
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0].id, "aa");
    // Storing a known id again moves its entry to the front and renews updated_at_ms, but keeps
    // the time of the first import and adds no second entry.
    EXPECT_EQ(library[0].imported_at_ms, first[1].imported_at_ms);
    EXPECT_GT(library[0].updated_at_ms, first[1].updated_at_ms);
    EXPECT_EQ(library[0].section_count, 1u);

    // Fills the list to 200 entries, with ids 1000 to 1199 and update times falling from 1000 to
    // 801. Storing "cc" would make 201, so the oldest entry, 1199, is dropped and 1198 becomes the
    // last.
    std::vector<ReaderStoredDocument> full;
    for (int i = 0; i < 200; ++i) {
        full.push_back({.id = std::to_string(1000 + i), .updated_at_ms = 1000u - i});
    }
    ASSERT_TRUE(write_reader_library(folder(), full));
    ASSERT_TRUE(store_reader_document(folder(), small_document("cc"), 12));
    const auto bounded = read_reader_library(folder())->documents;
    ASSERT_EQ(bounded.size(), 200u);
    EXPECT_EQ(bounded.front().id, "cc");
    EXPECT_EQ(bounded.back().id, "1198");
}

// Each store reads the shared library file, adds an entry and writes it back. Were two stores to
// overlap in that, one entry would be lost and the count would fall below 8.
TEST_F(ReaderDocumentCache, ConcurrentStoresKeepEveryEntry) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop variable changes while the threads run.
        threads.emplace_back([&, i] {
            EXPECT_TRUE(
                store_reader_document(folder(), small_document("a" + std::to_string(i)), 1));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(read_reader_library(folder())->documents.size(), 8u);

    std::atomic<bool> done = false;
    std::atomic<int> broken = 0;
    // Reads the library over and over while the main thread stores 50 documents. A reader that
    // caught a half-written file would fail to decode it and be counted.
    std::thread reader([&] {
        while (!done) {
            if (!read_reader_library(folder())) {
                ++broken;
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(store_reader_document(folder(), small_document("b" + std::to_string(i)), 1));
    }
    // Has to be set before the join, since the reader's loop has no other way to end.
    done = true;
    reader.join();
    EXPECT_EQ(broken, 0);
}

TEST_F(ReaderDocumentCache, AnUnreadableLibraryIsKeptAsideAndTheStoreGoesOn) {
    // A library cut off in the middle of a key, as an interrupted write could leave it.
    const std::string broken = "{\n  \"documents\": [\n    {\"id\": \"aa\", \"pa";
    write_file(folder() / "library.json", broken);
    ASSERT_TRUE(store_reader_document(folder(), small_document("bb"), 1));
    // The new library starts again with just the stored document. Nothing is recovered from the
    // broken text, not even the "aa" that can still be read in it.
    const auto library = read_reader_library(folder());
    ASSERT_TRUE(library) << library.error();
    ASSERT_EQ(library->documents.size(), 1u);
    EXPECT_EQ(library->documents[0].id, "bb");
    // The copy lies next to library.json and must hold the broken text byte for byte. Only the
    // start of its name is fixed here, so the test looks through the folder, and it expects
    // exactly one copy.
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(folder())) {
        if (entry.path().filename().string().starts_with("library.json.unreadable-")) {
            ++copies;
            EXPECT_EQ(read_file(entry.path()), broken);
        }
    }
    EXPECT_EQ(copies, 1);
}

// Adds nothing to the fixture; it gives the library tests a suite name of their own.
class ReaderLibrary : public ReaderDocumentCache {};

TEST_F(ReaderLibrary, ReadsAndWritesTheFile) {
    // Reading where there is no folder yields an empty list and must not create the folder. The
    // write that follows does create it.
    EXPECT_TRUE(read_reader_library(folder())->documents.empty());
    EXPECT_FALSE(fs::exists(folder()));
    ASSERT_TRUE(write_reader_library(folder(), {}));
    EXPECT_EQ(read_file(folder() / "library.json"), "{\n  \"documents\": []\n}");

    // The size is the largest unsigned 64-bit value, which a double cannot hold exactly, so it
    // survives only if the reader and writer keep it as an integer. The second entry leaves its
    // optional fields unset, to cover their round trip too.
    const std::vector<ReaderStoredDocument> list{
        {.id = "aa",
         .path = "/a.pdf",
         .name = "a.pdf",
         .kind = ReaderDocumentKind::Pdf,
         .size_bytes = 18446744073709551615u,
         .source_modified_ms = 7,
         .word_count = 3,
         .page_count = 2,
         .section_count = 1,
         .extraction_engine = "pymupdf",
         .thumbnail_data_url = "data:image/png;base64,AAAA",
         .imported_at_ms = 1,
         .updated_at_ms = 2},
        {.id = "bb", .kind = ReaderDocumentKind::Epub}};
    ASSERT_TRUE(write_reader_library(folder(), list));
    EXPECT_EQ(read_reader_library(folder())->documents, list);
}

TEST_F(ReaderLibrary, DecodingEdgeCases) {
    // Lacks "section_count", which is required, so a case can add it or leave it out. The optional
    // "source_modified_ms" and "thumbnail_data_url" are absent throughout.
    const std::string entry =
        R"("id": "aa", "path": "/a", "name": "a", "kind": "text", "size_bytes": 1, )"
        R"("word_count": 0, "page_count": 0, "extraction_engine": "e", )"
        R"("imported_at_ms": 1, "updated_at_ms": 1)";
    struct Case {
        const char* name;
        std::string content;
        int entries;  // -1: a decode failure
        const char* mentions = "";
    };
    // "kind pptx" and "negative size" start out with valid text, and the loop below breaks it by
    // looking at their names. Under another name they would decode and the case would fail.
    const Case cases[] = {
        {"empty object", "{}", 0},
        {"unknown keys and absent optionals",
         "{\"other\": 1, \"documents\": [{" + entry + R"(, "section_count": 0, "x": [1]}]})", 1},
        {"missing section_count", "{\"documents\": [{" + entry + "}]}", -1, "section_count"},
        {"kind pptx", "{\"documents\": [{" + entry + R"(, "section_count": 0}]})", -1},
        {"negative size", "{\"documents\": [{" + entry + R"(, "section_count": 0}]})", -1},
        {"not UTF-8", "{\"documents\": [], \"x\": \"\xff\"}", -1},
        {"trailing text", "{\"documents\": []} x", -1},
    };
    // Takes a copy because the content may be edited; cases[1] is used again after the loop.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) == "kind pptx") {
            c.content.replace(c.content.find("\"text\""), 6, "\"pptx\"");
        }
        if (std::string_view(c.name) == "negative size") {
            c.content.replace(c.content.find("\"size_bytes\": 1"), 15, "\"size_bytes\": -1");
        }
        write_file(folder() / "library.json", c.content);
        const auto library = read_reader_library(folder());
        if (c.entries < 0) {
            ASSERT_FALSE(library);
            EXPECT_TRUE(library.error().starts_with("Failed to decode Reader library '"))
                << library.error();
            EXPECT_NE(library.error().find(c.mentions), std::string::npos) << library.error();
            // A failed read leaves the file alone. Setting a broken library aside is left to
            // storing a document.
            EXPECT_EQ(read_file(folder() / "library.json"), c.content);
            continue;
        }
        ASSERT_TRUE(library) << library.error();
        EXPECT_EQ(library->documents.size(), static_cast<std::size_t>(c.entries));
    }
    // Unknown keys, at the top and in an entry, are gone after the next write.
    write_file(folder() / "library.json", cases[1].content);
    ASSERT_TRUE(write_reader_library(folder(), read_reader_library(folder())->documents));
    const std::string rewritten = read_file(folder() / "library.json");
    EXPECT_EQ(rewritten.find("\"other\""), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("\"x\""), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("\"thumbnail_data_url\": null"), std::string::npos) << rewritten;
    // With a directory in place of the file, the library also reads as empty. The file has to be
    // removed first, since a directory cannot take its name while it exists.
    fs::remove(folder() / "library.json");
    fs::create_directories(folder() / "library.json");
    EXPECT_TRUE(read_reader_library(folder())->documents.empty());
}

}  // namespace
}  // namespace wim_dax::reader
