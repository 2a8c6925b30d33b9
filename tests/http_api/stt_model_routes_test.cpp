// The model platform overview and the recognition model routes over a real model manager, with
// the model files served by a fake server on 127.0.0.1.
#include "http_api/stt_model_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_route_fixture.h"
#include "models/file_digest.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using wim_dax::test::ScriptedResponse;

// The path the fake server answers for the model "small". The download is stored as
// ggml-small.bin, and the tests read it back under that name.
constexpr std::string_view kSmallFile = "/whisper/ggml-small.bin";

// Relies on ordered_json keeping the keys in the order of the parsed text. A plain json object
// sorts them by name, so a check on key order would no longer see what the reply really sent.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Every test starts with "tiny" selected, a model that no test asks for. A selection still at
// "tiny" therefore proves that a request changed nothing, while "base" or "small" proves a switch.
struct SttModelRoutes : ::testing::Test, test::ModelRouteFixture {
    SttModelRoutes() {
        base().select("tiny");
        // Drops what the setup's own selection of "tiny" recorded, so that a test does not take it
        // for the effect of its request.
        base().harness.settings_events.clear();
    }
    test::Reply select(const std::string& body) {
        return api.call("POST", "/v1/models/stt/select", body);
    }
    fs::path model_file(const std::string& name) { return base().harness.stt_dir() / name; }
    // The selection's own events, in the order they came.
    std::vector<std::string> selection_events() {
        std::vector<std::string> names;
        for (auto& name : base().names()) {
            // Events outside these three, such as model-download-complete, are skipped. The same
            // expected list therefore fits a selection that downloads first and one that finds its
            // file on disk.
            if (name == "test-load" || name == "settings-changed" ||
                name == "active-model-changed") {
                names.push_back(std::move(name));
            }
        }
        return names;
    }
};

TEST_F(SttModelRoutes, WithoutAProviderOnlyAReadyModelIsSelectedAndNothingIsFetched) {
    // The file is on offer although nobody should ask for it: a mistaken download would succeed
    // and show up in the recorded requests.
    hub().on("GET", std::string(kSmallFile), ScriptedResponse{.body = "small weights"});
    // Four ways to give no provider: left out, blank, null, and an array instead of an object. The
    // array fills the fields by position, provider first and model second, so ["","small"] names
    // the model "small" and no provider.
    for (const char* body :
         {R"({"model_id":"small"})", R"({"provider_id":"   ","model_id":"small"})",
          R"({"provider_id":null,"model_id":"small"})", R"(["","small"])"}) {
        const auto reply = select(body);
        EXPECT_EQ(reply.status, 409) << body;
        EXPECT_EQ(reply.body, R"({"error":"Model not downloaded: small"})") << body;
    }
    // A tab counts as blank just as spaces do. The rule also holds for a second model, "base",
    // whose file is not there yet either.
    const auto fixed = select(R"({"provider_id":"\t","model_id":"base"})");
    EXPECT_EQ(fixed.status, 409);
    EXPECT_EQ(fixed.body, R"({"error":"Model not downloaded: base"})");
    // The refusals came from looking at the disk alone: nothing was asked of the server and no
    // model was loaded.
    EXPECT_TRUE(hub().requests().empty());
    EXPECT_TRUE(base().transcription->loads().empty());
    EXPECT_EQ(settings::field::selected_model(*stored()), "tiny");

    // Putting the file in place is all that turns the 409 for "base" into a 200. No download and
    // no refresh is requested in between.
    base().place_file("ggml-base.bin");
    const auto reply = select(R"({"model_id":"base"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"status":"ok"})");
    EXPECT_EQ(base().transcription->loads(), std::vector<std::string>{"base"});
    // The order is part of the check: the model is loaded first, then the setting changes, and
    // only then is the new active model announced.
    EXPECT_EQ(selection_events(),
              (std::vector<std::string>{"test-load", "settings-changed", "active-model-changed"}));
    EXPECT_EQ(settings::field::selected_model(*stored()), "base");
}

// The file arrives in pieces, so a reply sent before the end would find it missing.
TEST_F(SttModelRoutes, APaddedProviderDownloadsAndLoadsTheModelBeforeTheReply) {
    hub().on("GET", std::string(kSmallFile),
             ScriptedResponse{.content_type = "application/octet-stream",
                              .chunks = {"small ", "ggml ", "weights"},
                              .chunk_delay = std::chrono::milliseconds(100)});
    // The blanks around the provider id are trimmed before it is compared and before it is stored.
    // With a provider named, a model that is not on disk is fetched rather than refused with 409.
    const auto reply = select(R"({"provider_id":" stt_whisper ","model_id":"small"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"status":"ok"})");

    // The three pieces have to be joined in order, "small " + "ggml " + "weights", and the whole
    // file has to stand under its final name by the time the reply is read.
    EXPECT_EQ(models::testing::read_text(model_file("ggml-small.bin")), "small ggml weights");
    EXPECT_EQ(base().harness.events.count("model-download-complete"), 1u);
    EXPECT_EQ(base().transcription->loads(), std::vector<std::string>{"small"});
    EXPECT_EQ(selection_events(),
              (std::vector<std::string>{"test-load", "settings-changed", "active-model-changed"}));
    const auto settings = stored();
    // One selection writes three settings that have to agree: selected_model and the separate
    // model and provider ids. The provider is stored as "stt_whisper", without the blanks of the
    // request.
    EXPECT_EQ(settings::field::selected_model(*settings), "small");
    EXPECT_EQ(settings::field::selected_stt_model_id(*settings), "small");
    EXPECT_EQ(settings::field::selected_stt_provider_id(*settings), "stt_whisper");
}

TEST_F(SttModelRoutes, RefusalsOfTheOperationsChangeNothing) {
    // A known model under the wrong provider is a 400, an unknown one a 404. The model id is not
    // trimmed, unlike the provider id: " base" is looked up with its blank, which is why the
    // message has two spaces after the colon.
    const struct {
        std::string body;
        int status;
        std::string error;
    } cases[] = {
        {R"({"provider_id":"stt_parakeet","model_id":"base"})", 400,
         "Model 'base' belongs to provider 'stt_whisper' rather than 'stt_parakeet'"},
        {R"({"provider_id":"stt_whisper","model_id":"nope"})", 404, "Model not found: nope"},
        {R"({"model_id":" base"})", 404, "Model not found:  base"},
        {R"({"provider_id":"stt_hf_verified","model_id":"hf_stt::acct/distil-large-v3"})", 404,
         "Unsupported STT collection model: hf_stt::acct/distil-large-v3"},
    };
    for (const auto& c : cases) {
        const auto reply = select(c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        // Compared as parsed JSON, so the check does not depend on how the body is spaced or
        // escaped.
        EXPECT_EQ(nlohmann::json::parse(reply.body), nlohmann::json({{"error", c.error}}))
            << c.body;
    }
    EXPECT_TRUE(hub().requests().empty());
    EXPECT_TRUE(base().transcription->loads().empty());
    // No event of any name may appear here, which is stricter than looking for the selection's
    // three.
    EXPECT_TRUE(base().names().empty());
    EXPECT_EQ(settings::field::selected_model(*stored()), "tiny");
}

TEST_F(SttModelRoutes, ADownloadIsVerifiedAndSelectsNothing) {
    const std::string body = "breeze weights";
    const auto scratch = home().root() / "scratch";
    models::testing::write_text(scratch, body);
    // The digest of a scratch file with the same bytes the server will send. The error message has
    // to quote it as the digest it got, so it is worked out here instead of being written into the
    // test.
    const auto digest = models::sha256_file_hex(scratch, 4096).value();
    // 64 characters is the length of a SHA-256 in hex, so the expected value has a proper form and
    // fails only because it does not match.
    const std::string wrong(64, '0');
    // The models are rebuilt with this digest expected for breeze-asr before any request is made,
    // so that the download is checked against it.
    rebuild_models({{"breeze-asr", wrong}});
    hub().on("GET", "/stt/breeze/breeze-asr-q5_k.bin", ScriptedResponse{.body = body});
    hub().on("GET", std::string(kSmallFile), ScriptedResponse{.body = "small weights"});

    auto reply = api.call("POST", "/v1/models/stt/download", R"({"model_id":"breeze-asr"})");
    EXPECT_EQ(reply.status, 500);
    const std::string error = nlohmann::json::parse(reply.body)["error"];
    // Only the start is compared, because the message goes on after the folder name.
    EXPECT_TRUE(error.starts_with("SHA-256 mismatch for downloaded model: expected " + wrong +
                                  ", got " + digest +
                                  ". You can also place a model file in "
                                  "models/stt/"))
        << error;
    // A file that fails its check must not remain under its final name, where it could pass for an
    // installed model.
    EXPECT_FALSE(fs::exists(model_file("breeze-asr-q5_k.bin")));

    reply = api.call("POST", "/v1/models/stt/download", R"({"model_id":"small"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"status":"ok"})");
    EXPECT_EQ(models::testing::read_text(model_file("ggml-small.bin")), "small weights");
    // Unlike a selection with a provider, a download ends once the file is stored: nothing is
    // loaded and "tiny" stays selected.
    EXPECT_TRUE(base().transcription->loads().empty());
    EXPECT_EQ(settings::field::selected_model(*stored()), "tiny");
}

TEST_F(SttModelRoutes, AMissingManagerIsNamed) {
    using enum ModelManagerNeed;
    // Selecting needs both the model manager and the transcription manager, so it has a row for
    // each. The body is optional because the GET rows send none.
    const struct {
        ModelManagerNeed missing;
        std::string method;
        std::string path;
        std::optional<std::string> body;
        std::string error;
    } cases[] = {
        {Models, "POST", "/v1/models/stt/select", R"({"model_id":"base"})",
         "ModelManager not ready."},
        {Transcription, "POST", "/v1/models/stt/select", R"({"model_id":"base"})",
         "TranscriptionManager not ready."},
        {Models, "POST", "/v1/models/stt/download", R"({"model_id":"base"})",
         "ModelManager not ready."},
        {Models, "GET", "/v1/model-platform", std::nullopt, "ModelManager not ready."},
        {Speech, "GET", "/v1/model-platform", std::nullopt, "TTS manager is unavailable."},
    };
    for (const auto& c : cases) {
        // The routes are served anew for each row with just that one manager missing, so the rows
        // do not affect each other.
        serve_without({c.missing});
        const auto reply = api.call(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, 503) << c.path;
        EXPECT_EQ(nlohmann::json::parse(reply.body), nlohmann::json({{"error", c.error}}))
            << c.path;
    }
    // An unknown model is used on purpose: a 404 shows that the request got as far as the model
    // lookup, where a needed but missing manager would have given 503.
    serve_without({Transcription});
    EXPECT_EQ(api.call("POST", "/v1/models/stt/download", R"({"model_id":"nope"})").status, 404)
        << "a download needs no transcription manager";
}

TEST_F(SttModelRoutes, TheTokenIsReadBeforeTheBody) {
    // Sends the headers exactly as listed, so that a case can leave out the token or the content
    // type.
    const auto post = [&](std::vector<std::pair<std::string, std::string>> headers,
                          std::string body) {
        return test::send("POST", api.url("/v1/models/stt/select"), std::move(headers),
                          std::move(body));
    };
    const std::pair<std::string, std::string> json{"Content-Type", "application/json"};
    const std::pair<std::string, std::string> token{"x-wim-dax-api-token", api.token()};
    // This body lacks model_id. Without a token the answer is 401 and with one it is 422, so a
    // caller without a token learns nothing about the body.
    EXPECT_EQ(post({json}, R"({"provider_id":"stt_whisper"})").status, 401);
    EXPECT_EQ(post({json, token}, R"({"provider_id":"stt_whisper"})").status, 422);
    // With the token but no Content-Type the request is refused as 415, although the body itself
    // would do.
    EXPECT_EQ(post({token}, R"({"model_id":"base"})").status, 415);
    const auto unauthorised = post({json}, R"({"model_id":"base"})");
    EXPECT_EQ(unauthorised.status, 401);
    EXPECT_EQ(unauthorised.body, R"({"error":"missing or invalid x-wim-dax-api-token"})");
    EXPECT_EQ(test::send("GET", api.url("/v1/model-platform")).status, 401);
    EXPECT_TRUE(base().transcription->loads().empty());
}

TEST_F(SttModelRoutes, TheOverviewListsTheThreeDomainsThenTheSelection) {
    auto reply = api.call("GET", "/v1/model-platform");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.content_type, "application/json");
    auto overview = nlohmann::ordered_json::parse(reply.body);
    EXPECT_EQ(keys_of(overview), (std::vector<std::string>{"stt", "llm", "tts", "selection"}));
    for (const char* domain : {"stt", "llm", "tts"}) {
        EXPECT_EQ(keys_of(overview[domain]), (std::vector<std::string>{"providers", "models"}))
            << domain;
    }
    const std::vector<std::string> selection_keys{
        "selected_stt_provider_id", "selected_stt_model_id",    "selected_llm_provider_id",
        "selected_llm_model_id",    "selected_tts_provider_id", "selected_tts_model_id",
        "selected_tts_voice_id",    "selected_tts_profile_id",  "active_tts_provider_id",
        "active_tts_model_id"};
    // The whole list is compared, so a key that is added, dropped or moved fails the test.
    EXPECT_EQ(keys_of(overview["selection"]), selection_keys);
    const auto& selection = overview["selection"];
    EXPECT_EQ(selection["selected_stt_model_id"], "tiny");
    // These keys are sent as null rather than left out; the check of the keys above already
    // requires them to be there.
    for (const char* unset :
         {"selected_tts_profile_id", "active_tts_provider_id", "active_tts_model_id"}) {
        EXPECT_TRUE(selection[unset].is_null()) << unset << " in " << selection.dump();
    }
    const auto& rows = overview["stt"]["models"];
    // The id is wrapped in ordered_json so that it is compared with each row's "id" as the same
    // type.
    const auto base_row = std::ranges::find(rows, nlohmann::ordered_json("base"),
                                            [](const auto& row) { return row["id"]; });
    // Has to stop the test when there is no such row, because the next line dereferences the
    // iterator.
    ASSERT_NE(base_row, rows.end());
    EXPECT_EQ((*base_row)["installed"], false);
    EXPECT_TRUE(hub().requests().empty()) << "no collection is fetched without a slug";
}

TEST_F(SttModelRoutes, TheOverviewAsksNoCollectionInLocalPrivacyMode) {
    // Both slugs are set, so the privacy mode is the only thing that can keep the collections from
    // being asked.
    home().set_env("WIMDAX_HF_STT_COLLECTION_SLUG", "acct/stt-verified");
    home().set_env("WIMDAX_HF_TTS_COLLECTION_SLUG", "acct/tts-verified");
    fixture.settings().update_settings(
        [](auto& s) { settings::field::local_privacy_mode(s) = true; });
    auto reply = api.call("GET", "/v1/model-platform");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto rows = nlohmann::json::parse(reply.body)["stt"]["models"];
    EXPECT_TRUE(std::ranges::any_of(rows, [](const auto& row) { return row["id"] == "base"; }))
        << "the built-in catalogue is still listed";
    EXPECT_TRUE(hub().requests().empty()) << "nothing left the machine";

    // The counter-check: with the same slugs and the mode off, requests do go out, so the silence
    // before was due to the mode. This test scripts no answer for either collection, yet the
    // overview still replies 200.
    fixture.settings().update_settings(
        [](auto& s) { settings::field::local_privacy_mode(s) = false; });
    reply = api.call("GET", "/v1/model-platform");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(hub().requests().size(), 2u) << "without the mode both collections are asked";
}

}  // namespace
}  // namespace wim_dax::http_api
