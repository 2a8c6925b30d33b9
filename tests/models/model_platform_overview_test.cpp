// The model platform overview: its exact JSON form and the rows of each domain.
#include "models/model_platform_overview.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "models/engine_support.h"
#include "models/hf_collection.h"
#include "models/speech_services.h"
#include "selection_fixture.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/selected_llm_model_id.h"
#include "settings/field/selected_llm_provider_id.h"
#include "settings/field/selected_model.h"
#include "settings/field/selected_stt_model_id.h"
#include "settings/field/selected_stt_provider_id.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "tts/catalog/table_tts_manager.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using test::ScriptedResponse;

// One synthesis provider with one active row whose controls exercise the number rules.
class StubTtsManager final : public tts::catalog::TableTtsManager {
public:
    // The settings argument is ignored and the catalog is rebuilt on each call, so the stub row
    // stays active whatever the tests store. Provider and row share the same runtime description.
    DomainCatalog speech_runtime_catalog(const settings::AppSettings&) override {
        const RuntimeRequirement runtime{
            .id = "stub_tts", .label = "Stub runtime", .engine_family = "stub"};
        DomainCatalog catalog;
        catalog.providers.push_back({.id = "stub_tts",
                                     .domain = ModelDomain::Tts,
                                     .source_kind = CatalogSourceKind::Runtime,
                                     .label = "Stub voices",
                                     .description = "Voices for the test.",
                                     .source_label = "Test",
                                     .runtime = runtime});
        // These flags matter beyond the row itself: because it is marked active, the overview's
        // selection block is expected to name stub_tts and stub-voice as the active provider and
        // model.
        CatalogModelDescriptor row{.id = "stub-voice",
                                   .provider_id = "stub_tts",
                                   .domain = ModelDomain::Tts,
                                   .source_kind = CatalogSourceKind::Runtime,
                                   .label = "Stub Voice",
                                   .installed = true,
                                   .selected = true,
                                   .active = true,
                                   .runnable = true,
                                   .source_label = "Test",
                                   .runtime = runtime,
                                   .locale = "en-US",
                                   .readiness_status = "ready"};
        row.delivery_support.expressiveness_mode = TtsExpressivenessMode::Mapped;
        // The three controls cover the ways a number can be absent from the JSON. An infinite max
        // and a NaN min have no JSON form and are expected as null, as is a bound that was never
        // set. The finite floats must print as 0.05 and 0.7, not widened to doubles such as
        // 0.699999988079071. The mood control names no group, and the expected text shows it as
        // "style".
        row.delivery_support.advanced_controls = {
            {.id = "temperature",
             .group = TtsControlGroup::Sampler,
             .label = "Temperature",
             .kind = TtsAdvancedControlKind::Slider,
             .min = 0.0f,
             .max = std::numeric_limits<float>::infinity(),
             .step = 0.05f,
             .default_value = settings::TtsStyleControlValue{0.7f}},
            {.id = "style_instructions",
             .group = TtsControlGroup::Steering,
             .label = "Style",
             .kind = TtsAdvancedControlKind::Text,
             .min = std::nanf("")},
            {.id = "mood",
             .label = "Mood",
             .kind = TtsAdvancedControlKind::Select,
             .options = {{"calm", "Calm"}, {"bright", "Bright"}}},
        };
        // The row is moved into the catalog last, once its controls are filled in, since its
        // contents may not be relied on after the move.
        catalog.models.push_back(std::move(row));
        return catalog;
    }
};

// Both slugs are used twice in SetUp, in the environment variable and in the path scripted on the
// fake server. The two uses have to agree, or the client asks for a path that has no scripted
// answer.
constexpr std::string_view kSttSlug = "acct/stt-verified";
constexpr std::string_view kTtsSlug = "acct/tts-verified";

// Prepares one installed and selected Whisper model, two scripted hub collections, a stub
// synthesis provider and five language model providers. The tests then read the overview through
// overview_json and pick out single entries with row. Changing a value in SetUp can also change
// the golden file, because that test renders the same state.
class ModelPlatformOverviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& home = fixture_.harness.home;
        home.set_env("WIMDAX_HF_STT_COLLECTION_SLUG", std::string(kSttSlug));
        home.set_env("WIMDAX_HF_TTS_COLLECTION_SLUG", std::string(kTtsSlug));
        // The three items stand for three outcomes: the first maps to medium.en, which is on disk,
        // the second maps to no local model and must give no row, and the third maps to a Whisper
        // model that still has to be downloaded.
        server_.on("GET", "/api/collections/" + std::string(kSttSlug),
                   ScriptedResponse{.body = R"({"items":[
                       {"id":"acct/faster-whisper-medium.en","type":"model"},
                       {"id":"acct/distil-large-v3","type":"model"},
                       {"id":"acct/faster-whisper-large-v3-turbo","type":"model"}]})"});
        server_.on("GET", "/api/collections/" + std::string(kTtsSlug),
                   ScriptedResponse{
                       .body = R"({"items":[{"id":"acct/Kokoro_82M-GGUF","type":"model"}]})"});
        fixture_.services.tts = std::make_shared<StubTtsManager>();
        // The services are handed the address of a member of this class, so they can use the
        // collection client only while the test object lives.
        fixture_.services.collections = &collections_;

        // Placing this file is what makes medium.en count as present: its row is later expected to
        // be "ready" with storage "local", while tiny, which has no file, reports a null storage
        // location.
        fixture_.place_file("ggml-medium.en.bin");
        // The settings are edited on the object returned by stored() and handed back with
        // write_copy at the end of SetUp, so every edit has to come before that call.
        auto settings = fixture_.stored();
        // The chosen speech model is written to two fields, and the provider id goes with them.
        // Keep the three in step when changing the selected model here.
        settings::field::selected_model(*settings) = "medium.en";
        settings::field::selected_stt_model_id(*settings) = "medium.en";
        settings::field::selected_stt_provider_id(*settings) = "stt_whisper";
        // The order matters, because LanguageModelRows reads the providers by position. The
        // entries also probe how local_only is decided: the loopback addresses of ollama and lan
        // count as local, the latter despite the spaces around its URL; wim_dax_local counts as
        // local too, while managed does not.
        settings::field::post_process_providers(*settings) = {
            {.id = "openai", .label = "OpenAI", .base_url = "https://api.openai.com/v1"},
            {.id = "ollama", .label = "Ollama", .base_url = "http://127.0.0.1:11434/v1"},
            {.id = "lan", .label = "LAN box", .base_url = " http://localhost:8080/v1 "},
            {.id = "wim_dax_local", .label = "Wim Dax Local", .base_url = ""},
            {.id = "managed", .label = "Managed", .base_url = ""},
        };
        // Only openai gets a model. The row for ollama therefore has the id "ollama::", with
        // nothing after the separator, and reports that no model is selected.
        settings::field::post_process_models(*settings) = {{"openai", "gpt-4o-mini"}};
        settings::field::post_process_provider_id(*settings) = "openai";
        settings::field::selected_llm_provider_id(*settings) = "";
        // A model id made of a single space must be treated as no choice: the overview is expected
        // to report it as null and not to pass the space on.
        settings::field::selected_llm_model_id(*settings) = " ";
        settings::write_copy(fixture_.harness.settings(), settings);
    }

    // A failed overview is recorded with EXPECT_TRUE, since ASSERT_TRUE cannot be used in a
    // function that returns a value. The test then goes on with an empty overview, so a later row
    // lookup fails as well; the first message is the one to read.
    nlohmann::ordered_json overview_json() {
        const auto overview = get_model_platform_overview(fixture_.services);
        EXPECT_TRUE(overview) << overview.error();
        return to_json(overview.value_or(ModelPlatformOverview{}));
    }

    // The result is a reference into the given catalog. When the catalog is a temporary, the
    // reference must be used within the same statement or copied, as the callers do with auto.
    static const nlohmann::ordered_json& row(const nlohmann::ordered_json& catalog,
                                             std::string_view id) {
        // Reading a key of a const JSON object with [] requires that the key exists, so this
        // relies on the catalog having "models" and on every row having "id".
        for (const auto& model : catalog["models"]) {
            if (model["id"] == id) {
                return model;
            }
        }
        // Throwing ends the calling test with the missing id in the message, so no caller has to
        // check for a row that was not found.
        throw std::runtime_error("no row " + std::string(id));
    }

    testing::SelectionFixture fixture_;
    test::FakeHttpServer server_;
    // This member has to stay below server_, because its initializer asks the running server for
    // its address. Members are destroyed in reverse order, so the client also goes before the
    // server.
    HfCollectionClient collections_{{.api_base_url = server_.base_url()}};
};

TEST_F(ModelPlatformOverviewTest, CompactJsonMatchesTheGoldenFile) {
    const auto text = get_model_platform_overview_json(fixture_.services);
    ASSERT_TRUE(text) << text.error();
    const fs::path golden = fs::path(WIM_DAX_MODELS_TEST_DATA) / "model_platform_overview.json";
    // With UPDATE_GOLDEN_FILES set, the file is rewritten before it is read back, so the
    // comparison below then passes by construction and the change has to be judged from the file's
    // diff. The temporary stream closes at the end of its statement, which puts the text on disk
    // before the read. Binary mode keeps the final newline a single byte on every platform.
    if (std::getenv("UPDATE_GOLDEN_FILES") != nullptr) {
        std::ofstream(golden, std::ios::binary) << *text << '\n';
    }
    EXPECT_EQ(*text + "\n", testing::read_text(golden));
    // Compact: the text is its own shortest form (texts inside it may hold ": ").
    EXPECT_EQ(nlohmann::ordered_json::parse(*text).dump(), *text);
    // The newline in the golden file is added by the test, so the command's own text must not
    // contain one.
    EXPECT_EQ(text->find('\n'), std::string::npos);

    // The object command gives the same, keys in the same order.
    EXPECT_EQ(nlohmann::ordered_json::parse(*text), overview_json());
}

TEST_F(ModelPlatformOverviewTest, RecognitionProvidersAndLicences) {
    const auto stt = overview_json()["stt"];
    std::vector<std::string> providers;
    for (const auto& provider : stt["providers"]) {
        providers.push_back(provider["id"]);
    }
    // Comparing vectors fixes the order of the providers as well as their names, so a new provider
    // has to be added here at its place in the list.
    EXPECT_EQ(providers, (std::vector<std::string>{
                             "stt_mlx_audio", "stt_gemma_audio", "stt_whisper", "stt_parakeet",
                             "stt_moonshine", "stt_moonshine_streaming", "stt_apple_speech",
                             "stt_sensevoice", "stt_gigaam", "stt_qwen", "stt_hf_verified"}));
    // A null licence is expected as an explicit JSON null. The key has to be present even then,
    // because the lookup below reads it from a const row.
    const std::vector<std::pair<std::string, nlohmann::json>> licences{
        {"tiny", "Apache-2.0"},  // OpenAI's checkpoint
        {"large", "MIT"},        // whisper.cpp's file
        {"parakeet-tdt-0.6b-v2", "CC-BY-4.0"},
        {"sense-voice-int8", "SenseVoice model license"},
        {"mlx-whisper-large-v3-turbo", nullptr},
        {"apple-speech-analyzer", "Apache-2.0"},  // the asset is OpenAI's Whisper Base
        {"mlx-parakeet-tdt-1.1b", nullptr},
    };
    for (const auto& [id, licence] : licences) {
        EXPECT_EQ(row(stt, id)["license_label"], licence) << id;
    }
    const auto apple = row(stt, "apple-speech-analyzer");
    // Both system rows must state what really runs: the label, source and runtime point to the
    // built-in Whisper Base, and the languages have to equal those of the "base" row, so a change
    // to that row must carry over to these two.
    for (const auto& [id, label] :
         {std::pair{"apple-speech-analyzer", "Built-in (Whisper Base)"},
          {"apple-speech-progressive", "Built-in (Whisper Base, progressive)"}}) {
        const auto system = row(stt, id);
        EXPECT_EQ(system["label"], label) << "the stored id stays, the name says what it is";
        EXPECT_EQ(system["supported_languages"], row(stt, "base")["supported_languages"]);
        EXPECT_NE(system["description"].get<std::string>().find("run on this computer"),
                  std::string::npos)
            << system["description"];
        EXPECT_EQ(system["source_url"], "https://huggingface.co/openai/whisper-base") << id;
        EXPECT_EQ(system["source_label"], "Whisper Base made by Wim Dax from OpenAI's checkpoint");
        EXPECT_EQ(system["runtime"]["label"], "built-in Whisper (offline)");
    }
    EXPECT_EQ(apple["readiness_status"], "unavailable") << "the fixture has no recogniser";
    // Braces around a single value build a JSON array with one element, not a plain string, so
    // this expects a list holding one issue.
    EXPECT_EQ(apple["readiness_issues"], nlohmann::json{kSystemSpeechUnavailable});
    // Comparing the dumped text checks the key order too, and shows that a row without delivery
    // support still gets an object with an empty list of controls.
    EXPECT_EQ(row(stt, "tiny")["delivery_support"].dump(),
              R"({"expressiveness_mode":"unsupported","advanced_controls":[]})");
    EXPECT_EQ(row(stt, "medium.en")["storage_location"], "local");
    EXPECT_EQ(row(stt, "tiny")["storage_location"], nullptr);
}

TEST_F(ModelPlatformOverviewTest, QwenAndCollectionRows) {
    auto stt = overview_json()["stt"];
    const auto qwen = row(stt, "mlx-qwen3-asr");
    EXPECT_EQ(qwen["provider_id"], "stt_qwen");
    // The row is listed under stt_qwen but runs on the runtime stt_mlx_audio. The two ids are
    // deliberately checked apart, because selection follows the runtime id, as the end of this
    // test shows.
    EXPECT_EQ(qwen["runtime"]["id"], "stt_mlx_audio");
    EXPECT_EQ(qwen["runtime"]["label"], "Alibaba Qwen");

    // A collection row's id is "hf_stt::" followed by the hub id, and its label is the part after
    // the slash: acct/faster-whisper-medium.en becomes faster-whisper-medium.en.
    const auto alias = row(stt, "hf_stt::acct/faster-whisper-medium.en");
    EXPECT_EQ(alias["label"], "faster-whisper-medium.en");
    EXPECT_EQ(alias["provider_id"], "stt_hf_verified");
    EXPECT_EQ(alias["description"],
              "Collection alias mapped to local model 'Whisper Medium (English)'.");
    // SetUp stored medium.en with the provider stt_whisper, yet the alias under stt_hf_verified is
    // selected and active too. One stored choice can therefore mark two rows.
    EXPECT_TRUE(alias["selected"]);
    EXPECT_TRUE(alias["active"]);
    EXPECT_TRUE(row(stt, "medium.en")["selected"]);
    const auto turbo = row(stt, "hf_stt::acct/faster-whisper-large-v3-turbo");
    EXPECT_EQ(turbo["readiness_issues"],
              nlohmann::json{"Whisper Turbo is available from the mapped local Whisper asset and "
                             "will download on selection."});
    for (const auto& model : stt["models"]) {
        EXPECT_NE(model["id"], "hf_stt::acct/distil-large-v3") << "no alias, no row";
    }

    // The collection row follows the model whatever the provider; the model row does not.
    fixture_.select("medium.en", "stt_hf_verified");
    stt = overview_json()["stt"];
    EXPECT_TRUE(row(stt, "hf_stt::acct/faster-whisper-medium.en")["selected"]);
    EXPECT_FALSE(row(stt, "medium.en")["selected"]);

    // The same model id is stored with two providers in turn. With the runtime's id the row is
    // selected; with stt_qwen, the provider under which the row is listed, it is not.
    fixture_.select("mlx-qwen3-asr", "stt_mlx_audio");
    stt = overview_json()["stt"];
    EXPECT_TRUE(row(stt, "mlx-qwen3-asr")["selected"]);
    fixture_.select("mlx-qwen3-asr", "stt_qwen");
    EXPECT_FALSE(row(overview_json()["stt"], "mlx-qwen3-asr")["selected"]);
}

// Also the rows with no source to fetch them from: their providers then offer nothing here.
TEST_F(ModelPlatformOverviewTest, RowsThatCannotRunHereSayWhy) {
    // A downloaded MLX folder changes nothing: the engine cannot run on this computer.
    const auto qwen = fixture_.models->get_model_info("mlx-qwen3-asr");
    testing::write_text(fixture_.harness.stt_dir() / qwen->filename / "config.json", "{}");
    // The download state has to be refreshed after the folder is written. The assertion that
    // follows proves the files were found, so the "unavailable" expected later cannot be put down
    // to a missing download.
    fixture_.models->update_download_status();
    ASSERT_TRUE(fixture_.models->get_model_info("mlx-qwen3-asr")->is_downloaded);
    fixture_.select("mlx-qwen3-asr", "stt_mlx_audio");
    // A row with no source runs from files a person placed in its folder.
    testing::write_text(fixture_.harness.stt_dir() / "parakeet-tdt-0.6b-v2-int8" / "vocab.txt", "");
    // A second refresh is needed because the Parakeet folder was written after the first one. With
    // vocab.txt in that folder, parakeet-tdt-0.6b-v2 is expected to be ready.
    fixture_.models->update_download_status();

    const auto stt = overview_json()["stt"];
    const std::string mlx(kMlxUnsupported);
    // The cases separate three states: "missing" rows are listed but not downloaded yet,
    // "unavailable" rows cannot run here or have no known source, and "ready" rows have their
    // files. Note that breeze-asr is unavailable and not missing, because there is no server to
    // fetch it from.
    const struct {
        const char* id;
        const char* status;
        // An initializer such as {mlx} becomes an array with one text. Ready rows use
        // json::array(), because an empty list is expected there and not null.
        nlohmann::json issues;
    } cases[] = {
        {"mlx-qwen3-asr", "unavailable", {mlx}},
        {"mlx-whisper-large-v3-turbo", "unavailable", {mlx}},
        {"gemma4-e2b-audio-mlx", "unavailable", {mlx}},
        {"apple-speech-progressive", "unavailable", {kSystemSpeechUnavailable}},
        {"parakeet-tdt-0.6b-v3",
         "missing",
         {"Parakeet V3 is listed in Wim Dax but not downloaded yet."}},
        {"breeze-asr",
         "unavailable",
         {"Breeze ASR cannot be downloaded: its files come from a server this build does not "
          "know. Set WIM_DAX_STT_MODELS_BASE_URL to a mirror to enable it."}},
        {"parakeet-tdt-0.6b-v2", "ready", nlohmann::json::array()},
        {"moonshine-base",
         "missing",
         {"Moonshine Base is listed in Wim Dax but not downloaded yet."}},
        {"gemma4-e2b-audio",
         "missing",
         {"Gemma 4 E2B Audio is listed in Wim Dax but not downloaded yet."}},
        {"higgs-audio-v3-stt",
         "missing",
         {"Higgs Audio v3 STT is listed in Wim Dax but not downloaded yet."}},
        {"medium.en", "ready", nlohmann::json::array()},
    };
    for (const auto& c : cases) {
        const auto& model = row(stt, c.id);
        EXPECT_EQ(model["readiness_status"], c.status) << c.id;
        EXPECT_EQ(model["readiness_issues"], c.issues) << c.id;
        // The expected flag is derived from the status, so a row is runnable exactly when it is
        // ready; a missing row is not runnable although it could be fetched.
        EXPECT_EQ(model["runnable"], std::string_view(c.status) == "ready") << c.id;
    }
    EXPECT_TRUE(row(stt, "mlx-qwen3-asr")["selected"]);
    EXPECT_FALSE(row(stt, "mlx-qwen3-asr")["active"]) << "selected but it cannot run";

    // A map is used because only the flags matter here; the order of the providers is checked in
    // RecognitionProvidersAndLicences.
    std::map<std::string, bool> available;
    for (const auto& provider : stt["providers"]) {
        available[provider["id"]] = provider["available"];
    }
    // Downloaded files alone do not make a provider available: stt_qwen stays false although the
    // folder of its row mlx-qwen3-asr was just found on disk, since that row cannot run here.
    EXPECT_EQ(available, (std::map<std::string, bool>{{"stt_mlx_audio", false},
                                                      {"stt_gemma_audio", true},
                                                      {"stt_whisper", true},
                                                      {"stt_parakeet", true},
                                                      {"stt_moonshine", true},
                                                      {"stt_moonshine_streaming", false},
                                                      {"stt_apple_speech", false},
                                                      {"stt_sensevoice", false},
                                                      {"stt_gigaam", false},
                                                      {"stt_qwen", false},
                                                      {"stt_hf_verified", true}}));
}

// On a first start with the recogniser present it is chosen, and what is recommended runs.
TEST_F(ModelPlatformOverviewTest, TheRecommendedRowsRunHere) {
    for (const bool system_speech : {false, true}) {
        // A new fixture is built for each pass, because the shared one already has a model on disk
        // and a stored choice, which would hide what a first start selects. The lambda captures
        // system_speech by value.
        testing::SelectionFixture fresh({.apple_speech_available = [=] { return system_speech; }});
        fresh.services.tts = fixture_.services.tts;
        fresh.services.collections = &collections_;
        const auto overview = get_model_platform_overview(fresh.services);
        ASSERT_TRUE(overview) << overview.error();
        const auto stt = to_json(*overview)["stt"];
        std::vector<std::string> recommended;
        // The recommended ids come from the model list and are then looked up in the JSON, so a
        // recommended model without a row makes row() throw.
        for (const auto& model : fresh.models->get_available_models()) {
            if (model.is_recommended) {
                recommended.push_back(model.id);
                EXPECT_NE(row(stt, model.id)["readiness_status"], "unavailable") << model.id;
            }
        }
        // The count guards the loop above from passing without checking anything: one model is
        // recommended without the system recogniser and two with it.
        EXPECT_EQ(recommended.size(), system_speech ? 2u : 1u);
        const auto selected = to_json(*overview)["selection"]["selected_stt_model_id"];
        if (system_speech) {
            EXPECT_EQ(selected, "apple-speech-analyzer");
            EXPECT_TRUE(row(stt, "apple-speech-analyzer")["active"]);
        } else {
            EXPECT_EQ(selected, nullptr) << "nothing on disk, nothing to choose";
        }
    }
}

TEST_F(ModelPlatformOverviewTest, LanguageModelRows) {
    const auto overview = overview_json();
    const auto& llm = overview["llm"];
    // Row ids join provider and model with "::", as in openai::gpt-4o-mini. SetUp gives ollama no
    // model, so nothing follows the separator, and the row acts as a placeholder that is not
    // installed but can be downloaded.
    const auto ollama = row(llm, "ollama::");
    EXPECT_EQ(ollama["label"], "Ollama Default");
    EXPECT_EQ(ollama["readiness_status"], "missing");
    EXPECT_EQ(ollama["readiness_issues"], nlohmann::json{"No Ollama model is selected."});
    EXPECT_FALSE(ollama["installed"]);
    EXPECT_TRUE(ollama["downloadable"]);
    const std::vector<std::pair<std::string, bool>> local{{"openai", false},
                                                          {"ollama", true},
                                                          {"lan", true},
                                                          {"wim_dax_local", true},
                                                          {"managed", false}};
    // Entries are compared by index, so this also checks that the overview keeps the providers in
    // their stored order.
    for (std::size_t i = 0; i < local.size(); ++i) {
        EXPECT_EQ(llm["providers"][i]["id"], local[i].first);
        EXPECT_EQ(llm["providers"][i]["local_only"], local[i].second) << local[i].first;
    }
    EXPECT_EQ(llm["providers"][4]["source_label"], "Managed provider");
    EXPECT_EQ(llm["providers"][4]["source_url"], nullptr);
    // The row is selected through the model stored for openai in post_process_models, while the
    // selection block reports the blank model id as null and does not fill in gpt-4o-mini.
    EXPECT_TRUE(row(llm, "openai::gpt-4o-mini")["selected"]);
    EXPECT_EQ(overview["selection"]["selected_llm_provider_id"], "openai");
    EXPECT_EQ(overview["selection"]["selected_llm_model_id"], nullptr);
}

TEST_F(ModelPlatformOverviewTest, SynthesisRowsKeepTheirControls) {
    const auto overview = overview_json();
    const auto voice = row(overview["tts"], "stub-voice");
    // The exact text pins the key order, the nulls for values that were not given, and the default
    // value's wrapping in an object with "kind" and "value". A new field on a control has to be
    // added to each of the three objects here.
    EXPECT_EQ(voice["delivery_support"]["advanced_controls"].dump(),
              R"([{"id":"temperature","group":"sampler","label":"Temperature","description":null,)"
              R"("kind":"slider","min":0.0,"max":null,"step":0.05,"unit":null,"options":[],)"
              R"("default_value":{"kind":"number","value":0.7}},)"
              R"({"id":"style_instructions","group":"steering","label":"Style","description":null,)"
              R"("kind":"text","min":null,"max":null,"step":null,"unit":null,"options":[],)"
              R"("default_value":null},)"
              R"({"id":"mood","group":"style","label":"Mood","description":null,"kind":"select",)"
              R"("min":null,"max":null,"step":null,"unit":null,"options":[{"value":"calm",)"
              R"("label":"Calm"},{"value":"bright","label":"Bright"}],"default_value":null}])");
    // SetUp stores no synthesis choice, so these ids can only come from the row that the stub
    // marks as active.
    EXPECT_EQ(overview["selection"]["active_tts_provider_id"], "stub_tts");
    EXPECT_EQ(overview["selection"]["active_tts_model_id"], "stub-voice");
}

// No fixture is needed, since the writer works on a plain value. Empty lists must appear as [] and
// unset choices as null, so a reader of the JSON can rely on finding every key. An error from the
// writer makes value() throw, which fails the test.
TEST(ModelPlatformJson, AnEmptyOverviewKeepsEveryKey) {
    EXPECT_EQ(write_model_platform_overview(ModelPlatformOverview{}).value(),
              R"({"stt":{"providers":[],"models":[]},"llm":{"providers":[],"models":[]},)"
              R"("tts":{"providers":[],"models":[]},"selection":{"selected_stt_provider_id":null,)"
              R"("selected_stt_model_id":null,"selected_llm_provider_id":null,)"
              R"("selected_llm_model_id":null,"selected_tts_provider_id":null,)"
              R"("selected_tts_model_id":null,"selected_tts_voice_id":null,)"
              R"("selected_tts_profile_id":null,"active_tts_provider_id":null,)"
              R"("active_tts_model_id":null}})");
}

}  // namespace
}  // namespace wim_dax::models
