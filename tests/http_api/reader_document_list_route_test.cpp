// GET /v1/reader/documents over a real server, reading a library file in a temporary data
// folder.
#include "http_api/routes/reader_document_list_route.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "core/storage/storage_paths.h"
#include "platform/tasks/task_runtime.h"
#include "reader/reader_library.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

// Checks one server's list answer in three states: with nothing stored, with two documents written
// straight to disk, and with no token sent. The server starts in the constructor and the library
// is written after the first request, so the second answer has to come from the file as it stands
// then. The task runtime is the one service put into the route state. Members are built in the
// order declared and destroyed in reverse, so home exists before api and outlives it.
struct ReaderDocumentsRoute : ::testing::Test {
    ReaderDocumentsRoute() {
        api.serve_with(
            RouteState(api.loopback, {}, {}, {.runtime = std::make_shared<tasks::TaskRuntime>()}));
    }

    wim_dax::test::TempHome home;
    test::ApiTestServer api;
};

TEST_F(ReaderDocumentsRoute, TheLibraryAsABareArrayInItsOwnOrder) {
    // Has to run before the write below: both requests see the same temporary home, and the empty
    // case needs a folder without a library.
    const auto empty = api.call("GET", "/v1/reader/documents");
    ASSERT_EQ(empty.status, 200) << empty.body;
    EXPECT_EQ(empty.body, "[]") << "no library file yet";

    // The ids run b2 then a1, so a route that sorted by id would fail the comparison. The first
    // size, 5,000,000,000, does not fit in 32 bits, and the first document leaves
    // source_modified_ms and thumbnail_data_url unset while the second fills both.
    const std::vector<reader::ReaderStoredDocument> documents = {
        {.id = "b2",
         .path = "/books/notes.md",
         .name = "notes.md",
         .kind = reader::ReaderDocumentKind::Markdown,
         .size_bytes = 5'000'000'000,
         .word_count = 12,
         .page_count = 1,
         .section_count = 3,
         .extraction_engine = "markdown",
         .imported_at_ms = 1'700'000'000'000,
         .updated_at_ms = 1'700'000'000'500},
        {.id = "a1",
         .path = "/books/plain.txt",
         .name = "plain.txt",
         .kind = reader::ReaderDocumentKind::Text,
         .size_bytes = 42,
         .source_modified_ms = 1'600'000'000'000,
         .word_count = 7,
         .page_count = 2,
         .section_count = 1,
         .extraction_engine = "text",
         .thumbnail_data_url = "data:image/png;base64,AA==",
         .imported_at_ms = 1'650'000'000'000,
         .updated_at_ms = 1'650'000'000'001},
    };
    ASSERT_TRUE(reader::write_reader_library(*core::app_data_dir() / "reader", documents));

    // Json keeps keys in insertion order, so comparing the dumped text checks the order of the
    // keys as well as their values. Unset fields must appear as null, not be dropped.
    const Json expected = Json::array({Json{{"id", "b2"},
                                            {"path", "/books/notes.md"},
                                            {"name", "notes.md"},
                                            {"kind", "markdown"},
                                            {"size_bytes", 5'000'000'000ULL},
                                            {"source_modified_ms", nullptr},
                                            {"word_count", 12},
                                            {"page_count", 1},
                                            {"section_count", 3},
                                            {"extraction_engine", "markdown"},
                                            {"thumbnail_data_url", nullptr},
                                            {"imported_at_ms", 1'700'000'000'000ULL},
                                            {"updated_at_ms", 1'700'000'000'500ULL}},
                                       Json{{"id", "a1"},
                                            {"path", "/books/plain.txt"},
                                            {"name", "plain.txt"},
                                            {"kind", "text"},
                                            {"size_bytes", 42},
                                            {"source_modified_ms", 1'600'000'000'000ULL},
                                            {"word_count", 7},
                                            {"page_count", 2},
                                            {"section_count", 1},
                                            {"extraction_engine", "text"},
                                            {"thumbnail_data_url", "data:image/png;base64,AA=="},
                                            {"imported_at_ms", 1'650'000'000'000ULL},
                                            {"updated_at_ms", 1'650'000'000'001ULL}}});
    // Honouring limit=1 would leave one row and kind=pdf none, since the stored kinds are markdown
    // and text.
    const auto listed = api.call("GET", "/v1/reader/documents?limit=1&kind=pdf");
    ASSERT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(listed.content_type, "application/json");
    EXPECT_EQ(listed.body, expected.dump()) << "the query string is ignored";

    // Sent with test::send instead of api.call, so the request goes out without the token.
    const auto without_token = test::send("GET", api.url("/v1/reader/documents"));
    EXPECT_EQ(without_token.status, 401);
    EXPECT_EQ(without_token.body, R"({"error":"missing or invalid x-wim-dax-api-token"})");
}

}  // namespace
}  // namespace wim_dax::http_api
