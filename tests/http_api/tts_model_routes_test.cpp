// The speech model routes and the download cancel over the model platform's speech catalogue,
// with the Hugging Face Hub faked on 127.0.0.1.
#include "http_api/tts_model_routes.h"

#include <future>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_route_fixture.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_voice_presets.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using models::CatalogModelDescriptor;
using models::CatalogSourceKind;
using models::DomainCatalog;
using models::ModelDomain;
using models::ProviderDescriptor;
using wim_dax::test::ScriptedResponse;

// One flag sets three fields: an installed row is runnable and not downloadable, a missing one is
// the reverse. Selection can therefore use the first kind at once and has to install the second.
CatalogModelDescriptor pack_row(std::string id, bool installed) {
    return {.id = std::move(id),
            .provider_id = "sherpa_pack",
            .domain = ModelDomain::Tts,
            .source_kind = CatalogSourceKind::Builtin,
            .label = "Pack voice",
            .installed = installed,
            .runnable = installed,
            .downloadable = !installed};
}

// Two providers of voice packs, the second without rows.
DomainCatalog pack_catalog() {
    DomainCatalog catalog;
    // Both providers are available, so a refused selection of "empty" comes from its lack of rows
    // and not from its state.
    catalog.providers = {
        ProviderDescriptor{
            .id = "sherpa_pack", .domain = ModelDomain::Tts, .label = "Packs", .available = true},
        ProviderDescriptor{
            .id = "empty", .domain = ModelDomain::Tts, .label = "Empty Engine", .available = true}};
    // The order matters: a selection without a model id takes the provider's first row, here the
    // installed "vits-amy". "vits-ryan" is the row that needs an install.
    catalog.models = {pack_row("vits-amy", true), pack_row("vits-ryan", false)};
    return catalog;
}

// A JSON object without an "error" member gives an empty string, while a body that is not JSON
// throws and so fails the test.
std::string error_of(const test::Reply& reply) {
    return nlohmann::json::parse(reply.body).value("error", "");
}

// Gives the tests a fake speech manager that holds the pack catalogue, and settings with one voice
// preset, "p1". That preset starts on a provider and model that the catalogue lacks, so a
// successful selection shows up as a changed preset and a refused one as unchanged settings.
struct TtsModelRoutes : ::testing::Test, test::ModelRouteFixture {
    TtsModelRoutes() {
        fixture.tts->set_catalog(pack_catalog());
        auto s = stored();
        settings::field::tts_voice_presets(*s) = {settings::TtsVoicePreset{
            .id = "p1", .label = "Mine", .provider_id = "system_builtin", .model_id = "old"}};
        // The active id has to match the preset stored just above; selection is expected to
        // rewrite that entry, which the tests read back with at(0).
        settings::field::tts_active_preset_id(*s) = "p1";
        (void)settings::write_copy(fixture.settings(), s);
    }
    test::Reply download(const std::string& body) {
        return api.call("POST", "/v1/models/tts/download", body);
    }
    test::Reply cancel(const std::string& body) {
        return api.call("POST", "/v1/models/downloads/cancel", body);
    }
};

// When both ids are given the repository wins: its files land in the store and the speech manager
// records no install for "vits-ryan".
TEST_F(TtsModelRoutes, WithBothIdsOnlyTheRepositoryIsDownloadedIntoItsFolder) {
    fixture.serve_repo("acct/voice", {{"config.json", "{}"}, {"model.bin", "weights"}});
    // The blanks around the repository id are dropped before it is used. The slash then becomes an
    // underscore in the folder name, so "  acct/voice " ends up in "acct_voice".
    const auto reply = download(R"({"model_id":"vits-ryan","repo_id":"  acct/voice "})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto folder = fixture.hf_store() / "acct_voice";
    // The body is compared as text, so the expected value needs ordered_json: it keeps "status"
    // before "path", where plain json would sort the two keys the other way round.
    EXPECT_EQ(reply.body,
              nlohmann::ordered_json({{"status", "ok"}, {"path", folder.string()}}).dump());
    EXPECT_EQ(models::testing::read_text(folder / "model.bin"), "weights");
    EXPECT_TRUE(fixture.tts->installs().empty());
    EXPECT_GT(fixture.events().count("tts-hf-download-progress"), 0u);

    // A malformed repository id is answered with 500, unlike a request with no usable id, which
    // gets 400.
    const auto refused = download(R"({"repo_id":"noslash"})");
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.body, R"({"error":"Invalid HF repo id 'noslash'"})");
}

// A repository id of blanks counts as absent, so the request falls through to the pack install.
// The model id is trimmed on the way: " vits-ryan " reaches the manager as "vits-ryan".
TEST_F(TtsModelRoutes, APackIsInstalledByTheSpeechManagerWithANullPath) {
    auto reply = download(R"({"model_id":" vits-ryan ","repo_id":"  "})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"status":"ok","path":null})");
    EXPECT_EQ(fixture.tts->installs(), std::vector<std::string>{"vits-ryan"});

    // From here on the fake manager refuses installs with this text, and the unknown pack is
    // answered with 404. In the selection refusals the same hook with "Download cancelled." leads
    // to 500.
    fixture.tts->fail_installs("Unknown TTS pack 'nope'");
    reply = download(R"({"model_id":"nope"})");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, R"({"error":"Unknown TTS pack 'nope'"})");

    // Comes last because it replaces the served routes: the calls after it find no speech manager.
    serve_without({ModelManagerNeed::Speech});
    reply = download(R"({"model_id":"vits-ryan"})");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"TTS manager is unavailable."})");
}

// Served without a speech manager: the refusal comes before any manager is looked at.
TEST_F(TtsModelRoutes, NeitherIdGivenIsRefusedBeforeAnyManager) {
    serve_without({ModelManagerNeed::Speech});
    // The bodies cover blanks, null, missing members, an empty string and a tab. The array form is
    // read by position, so [null," "] also gives both ids without a usable value.
    for (const char* body : {R"({"model_id":"   ","repo_id":null})", "{}", R"({"repo_id":""})",
                             R"([null," "])", R"({"model_id":"\t"})"}) {
        const auto reply = download(body);
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.body, R"({"error":"Either model_id or repo_id is required."})") << body;
    }
    // A number in place of a string fails while the body is being read, so it gets 422 and not the
    // 400 for blank ids.
    EXPECT_EQ(download(R"({"model_id":5})").status, 422);
    EXPECT_TRUE(fixture.tts->installs().empty());
    EXPECT_TRUE(hub().requests().empty());
}

// The file never finishes, so only the cancel ends the download.
TEST_F(TtsModelRoutes, ARunningRepositoryDownloadIsCancelledByItsExactKey) {
    // The listing promises one file of 100 bytes, but its response sends "partial", 7 bytes, and
    // then stalls. The download is thus held in the middle of the body.
    hub().on("GET", "/api/models/owner/name",
             ScriptedResponse{.body = R"({"siblings":[{"rfilename":"model.bin","size":100}]})"});
    hub().on("GET", "/owner/name/resolve/main/model.bin",
             ScriptedResponse{.chunks = {"partial"}, .stall = true});
    // The download route answers when the download has ended, so it needs its own thread while
    // this one sends the cancels.
    auto running =
        std::async(std::launch::async, [&] { return download(R"({"repo_id":"owner/name"})"); });
    // The two requests are the file listing and the file itself. Cancelling before the second
    // arrives would test a download that has not reached its file.
    ASSERT_TRUE(hub().wait_for_requests(2, 5s));
    std::this_thread::sleep_for(100ms);  // the body has begun

    // The leading blank makes a different key, so nothing matches. The message repeats the domain
    // as it was sent, which is why two spaces stand before "tts".
    auto reply = cancel(R"({"domain":" tts","artifact_id":"owner/name"})");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(error_of(reply), "No active  tts download for 'owner/name'.") << "not trimmed";
    // A wait of zero polls the future: the timeout shows that the refused cancel left the download
    // running.
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout);

    // The cancel must answer within 2 seconds by itself; the end of the download is awaited
    // separately below, for up to 20 seconds.
    const auto asked = std::chrono::steady_clock::now();
    reply = cancel(R"({"domain":"tts","artifact_id":"owner/name"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"status":"ok"})");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << "the cancel does not wait";

    ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
    // The cancelled request still gets its own answer, a 500 with the reason, and no partly filled
    // folder stays in the store.
    const auto ended = running.get();
    EXPECT_EQ(ended.status, 500);
    EXPECT_EQ(error_of(ended), "Download cancelled.");
    EXPECT_FALSE(fs::exists(fixture.hf_store() / "owner_name"));

    // The key goes away with the download, so repeating the cancel that worked now gets the answer
    // for an unknown one.
    reply = cancel(R"({"domain":"tts","artifact_id":"owner/name"})");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, R"({"error":"No active tts download for 'owner/name'."})");
}

// Blank values are refused with 404 here, where the download route uses 400. A missing member is
// still a 422, since the body cannot be read into the request.
TEST_F(TtsModelRoutes, ACancelWithABlankDomainOrIdIsRefused) {
    for (const char* body : {R"({"domain":" ","artifact_id":"owner/name"})",
                             R"({"domain":"tts","artifact_id":""})", R"(["ocr","\n"])"}) {
        const auto reply = cancel(body);
        EXPECT_EQ(reply.status, 404) << body;
        EXPECT_EQ(reply.body, R"({"error":"Download domain and artifact id are required."})")
            << body;
    }
    EXPECT_EQ(cancel(R"({"domain":"tts"})").status, 422);
    // Requests through api.call pass the token check, so this one is sent directly with no header
    // but the content type.
    const auto unauthorised =
        test::send("POST", api.url("/v1/models/downloads/cancel"),
                   {{"Content-Type", "application/json"}}, R"({"domain":"tts","artifact_id":"x"})");
    EXPECT_EQ(unauthorised.status, 401);
}

// Without a model id the first row is chosen, and as "vits-amy" is installed no install may be
// recorded. Naming "vits-ryan" has to install it as well as store it in the preset.
TEST_F(TtsModelRoutes, SelectionTakesTheProvidersFirstModelAndInstallsAMissingOne) {
    auto reply = api.call("POST", "/v1/models/tts/select", R"({"provider_id":"sherpa_pack"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"status":"ok"})");
    auto settings = stored();
    EXPECT_EQ(settings::field::tts_voice_presets(*settings).at(0).provider_id, "sherpa_pack");
    EXPECT_EQ(settings::field::tts_voice_presets(*settings).at(0).model_id, "vits-amy");
    // The engine preference follows the provider: choosing "sherpa_pack" also switches it to
    // SherpaOnnx.
    EXPECT_EQ(settings::field::tts_engine_preference(*settings),
              settings::TtsEnginePreference::SherpaOnnx);
    EXPECT_TRUE(fixture.tts->installs().empty()) << "the first row is installed";

    reply = api.call("POST", "/v1/models/tts/select",
                     R"({"provider_id":"sherpa_pack","model_id":"vits-ryan"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(fixture.tts->installs(), std::vector<std::string>{"vits-ryan"});
    EXPECT_EQ(settings::field::tts_voice_presets(*stored()).at(0).model_id, "vits-ryan");
}

TEST_F(TtsModelRoutes, SelectionRefusalsKeepTheSettings) {
    const auto before = stored();
    // A null model id acts like a missing one. Ids are matched as sent, so one stray blank makes a
    // provider or model unknown, and the message quotes it with that blank.
    const struct {
        std::string body;
        int status;
        std::string error;
    } cases[] = {
        {R"({"provider_id":"empty"})", 409,
         "No selectable models are available for 'Empty Engine'"},
        {R"({"provider_id":"empty","model_id":null})", 409,
         "No selectable models are available for 'Empty Engine'"},
        {R"({"provider_id":" sherpa_pack"})", 404, "Unknown TTS provider ' sherpa_pack'"},
        {R"({"provider_id":"sherpa_pack","model_id":"vits-amy "})", 404,
         "Unknown TTS model 'vits-amy '"},
    };
    for (const auto& c : cases) {
        const auto reply = api.call("POST", "/v1/models/tts/select", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(error_of(reply), c.error) << c.body;
    }
    // This pair is valid and fails at the install, so the comparison with the earlier settings
    // shows that a selection is not stored when its install fails.
    fixture.tts->fail_installs("Download cancelled.");
    const auto failed = api.call("POST", "/v1/models/tts/select",
                                 R"({"provider_id":"sherpa_pack","model_id":"vits-ryan"})");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(error_of(failed), "Download cancelled.");
    EXPECT_EQ(stored(), before);

    EXPECT_EQ(api.call("POST", "/v1/models/tts/select", R"({"model_id":"vits-amy"})").status, 422);
    serve_without({ModelManagerNeed::Speech});
    // With a manager this provider would give 409; the 503 shows that the manager is checked
    // before the rows.
    const auto missing = api.call("POST", "/v1/models/tts/select", R"({"provider_id":"empty"})");
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(missing.body, R"({"error":"TTS manager is unavailable."})");
}

}  // namespace
}  // namespace wim_dax::http_api
