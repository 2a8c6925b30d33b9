// The verified-collection client against a fake Hub on 127.0.0.1.
#include "models/hf_collection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::models {
namespace {

using namespace std::chrono_literals;
using test::ScriptedResponse;

// kPath repeats this slug after /api/collections/, so the two constants must change together.
constexpr std::string_view kSlug = "acct/verified-0123";
constexpr std::string_view kPath = "/api/collections/acct/verified-0123";

TEST(HfCollection, NormalisesSlugs) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  collections/acct/verified-0123/ ", "acct/verified-0123"},
        {"https://huggingface.co/collections/acct/verified-0123", "acct/verified-0123"},
        {"http://huggingface.co/collections/acct/verified-0123", "acct/verified-0123"},
        {"acct/verified-0123//", "acct/verified-0123"},
        {"///", ""},
        {"HTTPS://huggingface.co/collections/acct/x", "HTTPS://huggingface.co/collections/acct/x"},
        {"collections/collections/acct/x", "collections/acct/x"},
    };
    for (const auto& [text, slug] : cases) {
        EXPECT_EQ(normalize_hf_collection_slug(text), slug) << text;
    }
}

class HfCollectionClientTest : public ::testing::Test {
protected:
    HfCollectionClient client() {
        // The clock reads now_ at the time of each call, so a test ages the cache by adding to
        // now_ instead of sleeping. The lambda holds the fixture's address, so the client must not
        // outlive the fixture.
        return HfCollectionClient(
            {.api_base_url = server_.base_url(), .clock = [this] { return now_; }});
    }
    std::size_t queries() const { return server_.requests("GET", std::string(kPath)).size(); }

    test::FakeHttpServer server_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

TEST_F(HfCollectionClientTest, KeepsTrimmedDistinctModelRepositories) {
    // Six items give two ids. The first is trimmed and then equals the second, which is dropped as
    // a duplicate. An absent type is accepted, while "dataset" and the capitalised "Model" are
    // not, and an id needs a slash.
    server_.on("GET", std::string(kPath), ScriptedResponse{.body = R"({"slug":"x","items":[
                   {"id":"  acct/faster-whisper-small.en ","type":"model"},
                   {"id":"acct/faster-whisper-small.en"},
                   {"id":"acct/a-dataset","type":"dataset"},
                   {"id":"no-slash","type":"model"},
                   {"id":"acct/capital","type":"Model"},
                   {"id":"acct/untyped"}
               ]})"});
    auto collections = client();
    EXPECT_EQ(collections.fetch_hf_collection_repo_ids(std::string(kSlug)),
              (std::vector<std::string>{"acct/faster-whisper-small.en", "acct/untyped"}));
    EXPECT_EQ(server_.requests().at(0).header("Authorization"), "");
}

TEST_F(HfCollectionClientTest, StopsAtFortyEight) {
    nlohmann::json items = nlohmann::json::array();
    // Sixty valid entries exceed the limit of 48, so ids 0 to 47 remain, in the order of the
    // answer.
    for (int i = 0; i < 60; ++i) {
        items.push_back({{"id", "acct/model-" + std::to_string(i)}, {"type", "model"}});
    }
    server_.on("GET", std::string(kPath),
               ScriptedResponse{.body = nlohmann::json{{"items", items}}.dump()});
    auto collections = client();
    const auto ids = collections.fetch_hf_collection_repo_ids(std::string(kSlug));
    ASSERT_EQ(ids.size(), 48u);
    EXPECT_EQ(ids.front(), "acct/model-0");
    EXPECT_EQ(ids.back(), "acct/model-47");
}

TEST_F(HfCollectionClientTest, AnswersAreCachedForFiveMinutes) {
    server_.on("GET", std::string(kPath),
               ScriptedResponse{.body = R"({"items":[{"id":"acct/one","type":"model"}]})"});
    auto collections = client();
    const std::vector<std::string> one{"acct/one"};
    EXPECT_EQ(collections.fetch_hf_collection_repo_ids(std::string(kSlug)), one);
    // At 299 seconds the entry still serves. One second more makes exactly 300, which already
    // counts as expired and causes the second query.
    now_ += 299s;
    EXPECT_EQ(collections.fetch_hf_collection_repo_ids(std::string(kSlug)), one);
    EXPECT_EQ(queries(), 1u);
    now_ += 1s;
    EXPECT_EQ(collections.fetch_hf_collection_repo_ids(std::string(kSlug)), one);
    EXPECT_EQ(queries(), 2u);
}

TEST_F(HfCollectionClientTest, FailedAnswersAreEmptyAndCachedToo) {
    // An empty warning means that the case makes no claim about the log.
    struct Case {
        ScriptedResponse response;
        std::string warning;
    };
    // An object without items is a valid empty collection. One entry without an id fails the whole
    // answer, and so does text after the closing brace.
    const std::vector<Case> cases{
        {ScriptedResponse{.body = "{}"}, ""},
        {ScriptedResponse{.status = 404, .body = "{}"},
         "Hugging Face collection 'acct/verified-0123' request failed: "},
        {ScriptedResponse{.body = R"({"items":[{"type":"model"}]})"},
         "Failed to parse Hugging Face collection 'acct/verified-0123': "},
        {ScriptedResponse{.body = R"({"items":[]} trailing)"},
         "Failed to parse Hugging Face collection 'acct/verified-0123': "},
    };
    for (const auto& c : cases) {
        // Server and client are new for each case; a shared cache would answer the later cases
        // without a request and spoil the count below.
        test::FakeHttpServer server;
        server.on("GET", std::string(kPath), c.response);
        HfCollectionClient collections(
            {.api_base_url = server.base_url(), .clock = [this] { return now_; }});
        test::LogCapture logs;
        EXPECT_TRUE(collections.fetch_hf_collection_repo_ids(std::string(kSlug)).empty());
        if (!c.warning.empty()) {
            EXPECT_TRUE(logs.contains(c.warning)) << c.response.body;
        }
        // Still inside the five minutes, so the second call must come from the cache even after a
        // failure. now_ keeps growing from case to case, which does no harm because each client
        // starts with an empty cache.
        now_ += 299s;
        EXPECT_TRUE(collections.fetch_hf_collection_repo_ids(std::string(kSlug)).empty());
        EXPECT_EQ(server.requests().size(), 1u) << c.response.body;
    }
}

TEST_F(HfCollectionClientTest, AnUnreachableHubIsLoggedAndEmpty) {
    // No connection gives the "Failed to query" warning, whereas an HTTP error status gives
    // "request failed". The default clock is enough, since only one call is made.
    HfCollectionClient collections({.api_base_url = "http://127.0.0.1:1"});
    test::LogCapture logs;
    EXPECT_TRUE(collections.fetch_hf_collection_repo_ids(std::string(kSlug)).empty());
    EXPECT_TRUE(logs.contains("Failed to query Hugging Face collection 'acct/verified-0123': "));
}

// An empty slug must return before any request is sent, so nothing is scripted on the server.
TEST_F(HfCollectionClientTest, AnEmptySlugSendsNothing) {
    auto collections = client();
    EXPECT_TRUE(collections.fetch_hf_collection_repo_ids("").empty());
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace wim_dax::models
