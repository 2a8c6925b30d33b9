// Which Hugging Face repositories the refine catalogue offers beyond its built-in rows.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "llm/refine_models/hf_discovery.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::llm::refine_models {
namespace {

// Builds a collection answer with ids owner/model-0 up to count - 1. The extra text is pasted in
// raw behind the last entry, so it must bring its own leading comma when count is above zero.
std::string items(int count, std::string_view extra = "") {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += fmt::format(R"({}{{"id":"owner/model-{}","type":"model"}})", i == 0 ? "" : ",", i);
    }
    return fmt::format(R"({{"slug":"x","items":[{}{}]}})", list, extra);
}

// Every id carries "1B" and "Instruct-GGUF", so none is filtered out, and the download counts fall
// from 100, which keeps the list in the order a search sorted by downloads would have.
std::string search_results(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += fmt::format(R"({}{{"id":"Org/Tiny-{}-1B-Instruct-GGUF","downloads":{}}})",
                            i == 0 ? "" : ",", i, 100 - i);
    }
    return "[" + list + "]";
}

// The fixture has the same name as the result type and hides it inside this namespace, which is
// why discover() spells the type with its refine_models:: qualifier.
class HfRefineDiscovery : public ::testing::Test {
protected:
    // The base URL must be redirected before a test calls discover(), or the request would go to
    // the configured hub and not to hub_.
    void SetUp() override { home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url()); }

    std::expected<refine_models::HfRefineDiscovery, std::string> discover() {
        return discover_hf_refine_models(http::Client{});
    }

    test::TempHome home_;
    test::FakeHttpServer hub_;
};

// An unset or blank variable gives the default slug. Otherwise spaces, the site address, the
// "collections/" prefix and trailing slashes are removed, so " collections/owner/name// " becomes
// "owner/name". A bare "collections/" leaves an empty slug, which other tests here use to go
// straight to the search.
TEST_F(HfRefineDiscovery, SlugRulesOfTheEnvironment) {
    const struct {
        std::optional<std::string> value;
        std::string slug;
    } cases[] = {
        {std::nullopt, std::string(kDefaultCollectionSlug)},
        {"  \t ", std::string(kDefaultCollectionSlug)},
        {"https://huggingface.co/collections/owner/name-123/", "owner/name-123"},
        {"http://huggingface.co/collections/owner/name", "owner/name"},
        {" collections/owner/name// ", "owner/name"},
        {"collections/", ""},
        {"owner/plain", "owner/plain"},
    };
    for (const auto& c : cases) {
        if (c.value) {
            home_.set_env("WIMDAX_HF_COLLECTION_SLUG", *c.value);
        } else {
            // The variable is really removed here, because an empty or blank value is a different
            // case from no value.
            home_.unset_env("WIMDAX_HF_COLLECTION_SLUG");
        }
        EXPECT_EQ(hf_collection_slug(), c.slug) << c.value.value_or("(unset)");
    }
}

// The 40 generated ids are cut to 32, so model-31 is the last one kept. A collection that yields
// ids is final: auto_discovered stays false and the search endpoint is not asked.
TEST_F(HfRefineDiscovery, CollectionKeepsTheFirst32DistinctIds) {
    home_.set_env("WIMDAX_HF_COLLECTION_SLUG", "https://huggingface.co/collections/owner/name/");
    hub_.on("GET", "/api/collections/owner/name",
            test::ScriptedResponse{.body = items(40, R"(,{"id":" owner/model-0 "},{"id":""})")});
    const auto found = discover();
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(found->auto_discovered);
    ASSERT_EQ(found->repo_ids.size(), 32u);
    EXPECT_EQ(found->repo_ids.front(), "owner/model-0");
    EXPECT_EQ(found->repo_ids.back(), "owner/model-31");
    EXPECT_TRUE(hub_.requests("GET", "/api/models").empty());
}

TEST_F(HfRefineDiscovery, CollectionFailuresDoNotSearch) {
    home_.set_env("WIMDAX_HF_COLLECTION_SLUG", "owner/name");
    hub_.on("GET", "/api/collections/owner/name",
            test::ScriptedResponse{.status = 404, .body = R"({"error":"Not found"})"});
    // The 404 status is not what gets reported. The body is still parsed, and its lack of "items"
    // makes the error.
    EXPECT_EQ(discover(),
              std::unexpected(std::string(
                  "Failed to parse Hugging Face collection 'owner/name': missing field `items`")));
    EXPECT_TRUE(hub_.requests("GET", "/api/models").empty());

    // The base URL is read on each discovery, so changing it in the middle of the test takes
    // effect for the next call.
    home_.set_env("WIM_DAX_HF_BASE_URL", "http://127.0.0.1:1");
    const auto offline = discover();
    ASSERT_FALSE(offline);
    EXPECT_TRUE(
        offline.error().starts_with("Failed to query Hugging Face collection 'owner/name': "))
        << offline.error();
}

// Ids that are empty or only spaces do not count, so this collection is treated as empty although
// it has two entries. Unlike a failed request, an empty collection leads on to the search.
TEST_F(HfRefineDiscovery, EmptyCollectionFallsBackToTheSearch) {
    home_.set_env("WIMDAX_HF_COLLECTION_SLUG", "owner/name");
    hub_.on("GET", "/api/collections/owner/name",
            test::ScriptedResponse{.body = R"({"items":[{"id":"  "},{"id":""}]})"});
    hub_.on("GET", "/api/models", test::ScriptedResponse{.body = search_results(20)});
    // The capture has to exist before discover() runs, since the message is logged during that
    // call.
    test::LogCapture logs;
    const auto found = discover();
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->auto_discovered);
    // The search asks for up to 24 results but keeps eight, here Tiny-0 to Tiny-7 out of the 20
    // served.
    ASSERT_EQ(found->repo_ids.size(), 8u);
    EXPECT_EQ(found->repo_ids.front(), "Org/Tiny-0-1B-Instruct-GGUF");
    EXPECT_EQ(found->repo_ids.back(), "Org/Tiny-7-1B-Instruct-GGUF");
    EXPECT_TRUE(logs.contains(
        "Hugging Face collection 'owner/name' returned no items; falling back to search."));
    const auto searched = hub_.requests("GET", "/api/models");
    ASSERT_EQ(searched.size(), 1u);
    EXPECT_EQ(searched[0].query,
              (std::multimap<std::string, std::string>{{"search", "quillmere GGUF instruct"},
                                                       {"sort", "downloads"},
                                                       {"direction", "-1"},
                                                       {"limit", "24"}}));
}

// Big-7B is over the size limit, the vision model has another pipeline tag, Base lacks "instruct"
// and Plain gives neither a size nor a small-model name. A missing pipeline tag is accepted, the
// second Qwen entry is dropped as a duplicate, and letter case does not matter. The survivors keep
// the order of the answer.
TEST_F(HfRefineDiscovery, SearchKeepsOnlySmallGgufInstructModels) {
    home_.set_env("WIMDAX_HF_COLLECTION_SLUG", "collections/");
    hub_.on("GET", "/api/models", test::ScriptedResponse{.body = R"([
        {"id":"Org/Big-7B-Instruct-GGUF","pipeline_tag":"text-generation"},
        {"id":"Org/Vision-1B-Instruct-GGUF","pipeline_tag":"image-text-to-text"},
        {"id":"Org/Base-1B-GGUF"},
        {"id":"Org/Qwen2.5-3B-Instruct-GGUF","pipeline_tag":"text-generation","downloads":9},
        {"id":"Org/Mini-Instruct-GGUF"},
        {"id":"Org/Plain-Instruct-GGUF"},
        {"id":"Org/Qwen2.5-3B-Instruct-GGUF"},
        {"id":"Org/Phi-1.5b-instruct-gguf"}
    ])"});
    const auto found = discover();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->repo_ids,
              (std::vector<std::string>{"Org/Qwen2.5-3B-Instruct-GGUF", "Org/Mini-Instruct-GGUF",
                                        "Org/Phi-1.5b-instruct-gguf"}));
    EXPECT_TRUE(hub_.requests("GET", "/api/collections/").empty());
    // Counting requests of every path shows that an empty slug causes no collection lookup under
    // any address.
    EXPECT_EQ(hub_.requests().size(), 1u);
}

// Results that are all filtered out are an error, not an empty list. One entry without an id makes
// the whole answer fail to parse.
TEST_F(HfRefineDiscovery, SearchErrors) {
    home_.set_env("WIMDAX_HF_COLLECTION_SLUG", "collections/");
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {R"([{"id":"Org/Big-9B-Instruct-GGUF"}])",
         "Hugging Face search returned no safe GGUF instruct models."},
        {R"([{"downloads":1}])", "Failed to parse Hugging Face model search: missing field `id`"},
    };
    for (const auto& c : cases) {
        test::FakeHttpServer hub;
        hub.on("GET", "/api/models", test::ScriptedResponse{.body = c.body});
        home_.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
        EXPECT_EQ(discover(), std::unexpected(c.error)) << c.body;
    }
}

// A number counts only when "b" follows it directly, so "qwen2.5-3b" is judged by 3 and "v2-1b" by
// 1. The limit includes 4, so 4b passes and 4.5b does not. Without such a number the name decides:
// phi-mini, smollm-x and tinyx pass, plain does not.
TEST_F(HfRefineDiscovery, SizeRuleTakesTheFirstCountFollowedByB) {
    const struct {
        std::string id;
        bool kept;
    } cases[] = {
        {"org/x-1.5b-instruct", true}, {"org/x-7b-instruct", false}, {"org/qwen2.5-3b", true},
        {"org/qwen2.5-7b", false},     {"org/x-4b", true},           {"org/x-4.5b", false},
        {"org/phi-mini", true},        {"org/smollm-x", true},       {"org/tinyx", true},
        {"org/plain", false},          {"org/v2-1b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passes_hf_size_rule(c.id), c.kept) << c.id;
    }
}

}  // namespace
}  // namespace wim_dax::llm::refine_models
