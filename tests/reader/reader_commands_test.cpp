// The five Reader commands through a dispatcher, with the page's JSON arguments: listing,
// removal with its caches, and the argument decoding in front of every job.
#include <sys/stat.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "reader/reader_commands.h"
#include "reader/reader_library.h"
#include "reader_fixtures.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using wim_dax::test::read_file;
using wim_dax::test::write_file;

// Only the id and the update time vary. The word count, section count and thumbnail are left at
// their defaults, which the listing shows as 0, 0 and null.
ReaderStoredDocument entry(std::string id, std::uint64_t updated) {
    return {.id = std::move(id),
            .path = "/docs/a.pdf",
            .name = "a.pdf",
            .kind = ReaderDocumentKind::Pdf,
            .size_bytes = 10,
            .source_modified_ms = 7,
            .page_count = 1,
            .extraction_engine = "pymupdf",
            .imported_at_ms = 1,
            .updated_at_ms = updated};
}

// Members are built in order of declaration and destroyed in reverse. The temporary home therefore
// exists before the dispatcher and outlives it, and so do the services that the commands are
// registered with.
class ReaderCommands : public testing::Test {
protected:
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    ReaderCommands() { EXPECT_TRUE(register_reader_commands(dispatcher_, services_)); }

    fs::path folder() const { return home_.data_dir() / "com.tavrolin.wimdax/reader"; }

    platform::CommandResult call(std::string_view name, const json& arguments) {
        return dispatcher_.invoke(name, "main", arguments);
    }

    wim_dax::test::TempHome home_;
    ReaderTransformServices services_;
    platform::CommandDispatcher dispatcher_;
};

TEST_F(ReaderCommands, ListingAnswersTheStoredOrderOrNothing) {
    // The names come in byte order: "_" sorts before "e", which puts read_reader_document ahead of
    // reader_transform_text.
    EXPECT_EQ(dispatcher_.names(),
              (std::vector<std::string>{"list_reader_documents", "read_reader_document",
                                        "reader_transform_text", "remove_reader_document",
                                        "render_reader_page"}));
    EXPECT_EQ(call("list_reader_documents", json::object())->dump(), "[]");
    write_file(folder() / "library.json", "not json");
    // A library that cannot be decoded lists as empty, just like one that does not exist, and is
    // not reported as an error.
    EXPECT_EQ(call("list_reader_documents", json::object())->dump(), "[]");
    ASSERT_TRUE(write_reader_library(folder(), {entry("0a", 1), entry("0b", 9)}));
    const auto listed = call("list_reader_documents", json::object());
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    // 0a was updated at 1 and 0b at 9, so a listing sorted by the latest update would start with
    // 0b. The order of the file is kept.
    EXPECT_EQ((*listed)[0]["id"], "0a");
    // Compared as a string, so the names of the keys, their order and the nulls are all fixed.
    EXPECT_EQ((*listed)[0].dump(),
              R"({"id":"0a","path":"/docs/a.pdf","name":"a.pdf","kind":"pdf","size_bytes":10,)"
              R"("source_modified_ms":7,"word_count":0,"page_count":1,"section_count":0,)"
              R"("extraction_engine":"pymupdf","thumbnail_data_url":null,"imported_at_ms":1,)"
              R"("updated_at_ms":1})");
}

TEST_F(ReaderCommands, RemovalTakesTheEntriesAndCachesButNeverTheSource) {
    const fs::path source = home_.root() / "a.pdf";
    write_file(source, "%PDF");
    // 0a is stored twice on purpose: removal must take every entry with the id, not just the
    // first.
    ASSERT_TRUE(write_reader_library(folder(), {entry("0a", 3), entry("0b", 2), entry("0a", 1)}));
    write_file(folder() / "documents/0a.json", "{}");
    write_file(folder() / "documents/0b.json", "{}");
    write_file(folder() / "audio-cache/0a/1.wav", "RIFF");
    // A file one folder deeper, so the audio cache has to be removed as a whole tree.
    write_file(folder() / "audio-cache/0a/part/2.wav", "RIFF");

    const auto removed = call("remove_reader_document", {{"id", "0a"}});
    ASSERT_TRUE(removed) << removed.error();
    // Success carries no data, so the answer is JSON null.
    EXPECT_TRUE(removed->is_null());
    const auto left = read_reader_library(folder());
    ASSERT_EQ(left->documents.size(), 1u);
    EXPECT_EQ(left->documents[0].id, "0b");
    EXPECT_FALSE(fs::exists(folder() / "documents/0a.json"));
    EXPECT_FALSE(fs::exists(folder() / "audio-cache/0a"));
    EXPECT_TRUE(fs::exists(folder() / "documents/0b.json"));
    EXPECT_EQ(read_file(source), "%PDF");

    // An id not in the library rewrites the same entries and still clears its caches.
    write_file(folder() / "documents/0c.json", "{}");
    const std::string before = read_file(folder() / "library.json");
    ASSERT_TRUE(call("remove_reader_document", {{"id", "0c"}}));
    EXPECT_EQ(read_file(folder() / "library.json"), before);
    EXPECT_FALSE(fs::exists(folder() / "documents/0c.json"));

    // Bad ids touch nothing: the library keeps its bytes and its modification time.
    struct stat old_status {};
    ASSERT_EQ(::stat((folder() / "library.json").c_str(), &old_status), 0);
    // Each id breaks one rule: a slash, a dot, no characters at all, and too many of them. Ids
    // become parts of file names under the reader folder, so they are checked before any path is
    // built from them.
    for (const std::string bad : std::vector<std::string>{"a/b", "a.b", "", std::string(33, 'a')}) {
        const auto refused = call("remove_reader_document", {{"id", bad}});
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error(), "Invalid Reader document id.");
    }
    struct stat new_status {};
    ASSERT_EQ(::stat((folder() / "library.json").c_str(), &new_status), 0);
    // Equal bytes alone would prove little, since removing an unknown id rewrites the file with
    // the same content. The unchanged time shows that the file was not written at all.
    EXPECT_EQ(new_status.st_mtim.tv_nsec, old_status.st_mtim.tv_nsec);
    EXPECT_EQ(new_status.st_mtim.tv_sec, old_status.st_mtim.tv_sec);
    EXPECT_EQ(read_file(folder() / "library.json"), before);

    // A library that does not decode stays byte for byte; the caches still go.
    const std::string broken = R"({"documents": [{"id": "0b"}]})";
    write_file(folder() / "library.json", broken);
    write_file(folder() / "audio-cache/0b/x.wav", "RIFF");
    const auto kept = call("remove_reader_document", {{"id", "0b"}});
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_TRUE(kept->is_null());
    // Writing the library back after a failed decoding would replace the user's entries with an
    // empty list, so the file is left alone even though the command succeeds.
    EXPECT_EQ(read_file(folder() / "library.json"), broken);
    EXPECT_FALSE(fs::exists(folder() / "documents/0b.json"));
    EXPECT_FALSE(fs::exists(folder() / "audio-cache/0b"));
}

TEST_F(ReaderCommands, ArgumentsAreDecodedBeforeAnyWork) {
    const auto no_path = call("read_reader_document", json::object());
    ASSERT_FALSE(no_path);
    EXPECT_EQ(no_path.error(),
              "invalid args `sourcePath` for command `read_reader_document`: command "
              "read_reader_document missing required key sourcePath");
    // The reader folder does not exist yet, so the call failed before its job touched the disk.
    EXPECT_FALSE(fs::exists(folder()));

    struct Case {
        json page_index;
        bool accepted;
    };
    // The index must fit an unsigned 32-bit integer: 4294967295 is 2^32 - 1 and passes, and one
    // more is refused. A fraction is refused too, not cut to 2.
    const Case cases[] = {
        {-1, false}, {2.5, false}, {4294967296ULL, false}, {4294967295ULL, true}, {0, true}};
    for (const auto& c : cases) {
        const auto answer =
            call("render_reader_page", {{"documentId", "ff"}, {"pageIndex", c.page_index}});
        // No document "ff" is stored, so the accepted values fail as well, and only the message
        // tells which stage was reached.
        ASSERT_FALSE(answer);
        if (c.accepted) {
            // Decoded: the job ran and found no cache.
            EXPECT_EQ(answer.error(), "This document is no longer in the Reader library.")
                << c.page_index;
        } else {
            EXPECT_TRUE(answer.error().starts_with(
                "invalid args `pageIndex` for command `render_reader_page`: "))
                << answer.error();
        }
    }
    // The calls above left scale out and were decoded, so it is optional; once given, it must have
    // the right type.
    EXPECT_TRUE(
        call("render_reader_page", {{"documentId", "ff"}, {"pageIndex", 0}, {"scale", "big"}})
            .error()
            .starts_with("invalid args `scale` for command `render_reader_page`: "));
    // Text of nothing but white space counts as empty, and that is reported before the task is
    // looked at.
    EXPECT_EQ(call("reader_transform_text", {{"text", " \n "}, {"task", "x"}}).error(),
              "There is no document text to transform.");
    EXPECT_EQ(call("reader_transform_text", {{"text", "Words"}, {"task", "Summarize"}}).error(),
              "Unknown Reader transform task: Summarize");
}

}  // namespace
}  // namespace wim_dax::reader
