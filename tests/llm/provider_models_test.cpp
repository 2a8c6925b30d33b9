/*
 * Runs fetch_provider_models against a local scripted HTTP server and compares the model names or
 * the error text it gives back. Each server is scripted before its address goes into the
 * provider's base URL, because the fetch happens inside the call. Successful answers of several
 * JSON shapes are reduced to a list of names, while refused, unparsable and unreachable cases must
 * each yield their own error wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "llm/provider_models.h"
#include "support/fake_http_server.h"

namespace wim_dax::llm {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

TEST(ProviderModels, ReducesEveryAnswerShapeToNames) {
    struct Case {
        std::string body;
        std::vector<std::string> names;
    };
    // Inside "data" a string id wins over the name, so the first entry gives "a", and
    // {"id":5,"name":"c"} falls back to "c". Bare strings count only in a top-level array, where
    // objects are skipped instead. Duplicates and surrounding spaces survive, and any other shape
    // gives an empty list, not an error.
    const std::vector<Case> cases = {
        {R"({"data":[{"id":"a","name":"A"},{"name":"b"},{"id":5,"name":"c"},{"id":null},7,"x"]})",
         {"a", "b", "c"}},
        {R"(["m1",2,"m1",{"id":"z"}])", {"m1", "m1"}},
        {R"({"models":["a"]})", {}},
        {R"({"data":{"id":"a"}})", {}},
        {R"("text")", {}},
        {R"({"data":[{"id":" spaced "}]})", {" spaced "}},
    };
    for (const auto& c : cases) {
        FakeHttpServer server;
        server.on("GET", "/v1/models", ScriptedResponse{.body = c.body});
        // The base URL ends in a slash while the server only knows "/v1/models", so joining must
        // not produce a double slash.
        const settings::PostProcessProvider provider{.id = "custom",
                                                     .base_url = server.base_url() + "/v1/"};
        const auto names = fetch_provider_models("k", provider);
        ASSERT_TRUE(names) << names.error();
        EXPECT_EQ(*names, c.names) << c.body;
        EXPECT_EQ(server.requests("GET", "/v1/models").at(0).header("authorization"), "Bearer k");
    }
}

TEST(ProviderModels, Failures) {
    struct Case {
        ScriptedResponse response;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{.status = 401, .body = "B"}, "Model list request failed (401 Unauthorized): B"},
        {{.body = "{nope"}, "Failed to parse response: "},
    };
    for (const auto& c : cases) {
        FakeHttpServer server;
        server.on("GET", "/models", c.response);
        const settings::PostProcessProvider provider{.id = "custom", .base_url = server.base_url()};
        const auto names = fetch_provider_models("", provider);
        ASSERT_FALSE(names);
        EXPECT_TRUE(names.error().starts_with(c.error)) << names.error();
    }
    const settings::PostProcessProvider closed{.id = "custom", .base_url = "http://127.0.0.1:1"};
    const auto names = fetch_provider_models("", closed);
    ASSERT_FALSE(names);
    EXPECT_TRUE(names.error().starts_with("Failed to fetch models: ")) << names.error();
    // A line break cannot be part of a header value, so the key itself is reported and not a
    // failed connection to the host.
    const settings::PostProcessProvider anthropic{.id = "anthropic", .base_url = "http://x"};
    EXPECT_EQ(fetch_provider_models("a\nb", anthropic).error(),
              "Invalid API key header value: failed to parse header value");
}

}  // namespace
}  // namespace wim_dax::llm
