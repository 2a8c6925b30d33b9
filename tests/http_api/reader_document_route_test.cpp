// POST /v1/reader/document over a real server, opening text and Markdown files written by the
// test with the Reader's own extraction (its helper program switched off).
#include "http_api/reader_document_route.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Opens small files through the document route and pins the shape of the answer and the wording of
// the refusals. The fixture settles the extraction environment before it starts the server, open
// posts one path, and the tests write their files under the same temporary home. keys_of lists an
// object's keys in stored order; that equals the order in the reply because Json is ordered_json,
// where plain nlohmann::json would sort them.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

struct ReaderDocumentRoute : ::testing::Test {
    ReaderDocumentRoute() {
        // Both variables are settled before the server starts: no Python is named, and the
        // extractor path points at a script that no test creates.
        home.unset_env("WIM_DAX_READER_PYTHON");
        home.set_env("WIM_DAX_READER_EXTRACTOR", (home.root() / "missing.py").string());
        api.serve_with(RouteState(api.loopback, {}));
    }

    test::Reply open(const std::string& path) {
        return api.call("POST", "/v1/reader/document", Json{{"source_path", path}}.dump());
    }

    wim_dax::test::TempHome home;
    test::ApiTestServer api;
};

TEST_F(ReaderDocumentRoute, TextAndMarkdownComeBackWithEveryKeyInOrder) {
    const struct {
        const char* file;
        const char* content;
        const char* kind;
    } cases[] = {
        {"notes.txt", "Plain words to read.\n\nA second paragraph.", "text"},
        {"notes.md", "# Title\n\nSome *marked* text.", "markdown"},
    };
    for (const auto& c : cases) {
        const fs::path file = home.root() / c.file;
        wim_dax::test::write_file(file, c.content);
        // The blanks and the tab are sent on purpose; the path in the answer is compared without
        // them.
        const auto reply = open("  " + file.string() + "\t");
        ASSERT_EQ(reply.status, 200) << c.file << ": " << reply.body;
        const auto document = Json::parse(reply.body);
        EXPECT_EQ(keys_of(document),
                  (std::vector<std::string>{"id", "path", "name", "kind", "size_bytes",
                                            "source_modified_ms", "word_count", "page_count",
                                            "extraction_engine", "thumbnail_data_url", "text",
                                            "pages", "sections", "title"}))
            << c.file;
        EXPECT_EQ(document["path"], file.string()) << "the trimmed path";
        EXPECT_EQ(document["name"], c.file);
        EXPECT_EQ(document["kind"], c.kind);
        // The size is in bytes of the file: 20 + 2 + 19 = 41 for notes.txt.
        EXPECT_EQ(document["size_bytes"], std::string_view(c.content).size());
        EXPECT_TRUE(document["thumbnail_data_url"].is_null());
        // Must stop the test when it fails: document is const, and indexing past the end of a
        // const array is undefined behaviour.
        ASSERT_FALSE(document["pages"].empty()) << reply.body;
        const auto& page = document["pages"][0];
        EXPECT_EQ(keys_of(page), (std::vector<std::string>{"index", "width", "height", "blocks"}));
        // Text and Markdown have no page size, yet the keys stay in the answer with null as their
        // value.
        EXPECT_TRUE(page["width"].is_null());
        EXPECT_TRUE(page["height"].is_null());
        ASSERT_FALSE(page["blocks"].empty()) << reply.body;
        EXPECT_EQ(keys_of(page["blocks"][0]),
                  (std::vector<std::string>{"index", "text", "kind", "bbox"}));
        EXPECT_TRUE(page["blocks"][0]["bbox"].is_null());
        ASSERT_FALSE(document["sections"].empty()) << reply.body;
        EXPECT_EQ(keys_of(document["sections"][0]),
                  (std::vector<std::string>{"index", "title", "text"}));
    }
}

TEST_F(ReaderDocumentRoute, RefusalsOfTheBodyAndOfFilesNotDocuments) {
    const fs::path rtf = home.root() / "letter.rtf";
    wim_dax::test::write_file(rtf, "{\\rtf1 hello}");
    // A folder with an accepted ending, so its name gives no reason for a refusal and the file
    // type has to.
    const fs::path folder = home.root() / "folder.txt";
    fs::create_directories(folder);
    const fs::path missing = home.root() / "missing.txt";
    // A row holds a name, the body, whether the token is sent, the status and the exact reply. The
    // two rows of blanks differ only in the token, 401 without it and 400 with it, so the token is
    // checked before the path. A body that does not deserialize gets plain text with 422; the
    // later checks answer with a JSON error.
    const test::PostCase cases[] = {
        {"no source_path", "{}", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `source_path` "
         "at line 1 column 2"},
        {"blanks, no token", R"({"source_path":"   "})", false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"blanks", R"({"source_path":"   "})", true, 400,
         R"({"error":"Reader source_path is required."})"},
        {"a folder", Json{{"source_path", folder.string()}}.dump(), true, 400,
         Json{{"error", "The document '" + folder.string() + "' is not a regular file."}}.dump()},
        {"a missing file", Json{{"source_path", missing.string()}}.dump(), true, 400,
         Json{{"error", "The document '" + missing.string() + "' does not exist."}}.dump()},
        {"an .rtf file", Json{{"source_path", rtf.string()}}.dump(), true, 400,
         Json{{"error", "The document '" + rtf.string() +
                            "' must end in .pdf, .docx, .epub, .md, .markdown, .txt or .text."}}
             .dump()},
    };
    test::expect_post_replies(api, "/v1/reader/document", cases);
}

}  // namespace
}  // namespace wim_dax::http_api
