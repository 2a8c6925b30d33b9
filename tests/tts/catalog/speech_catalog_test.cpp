// The speech domain of the model overview, merged with a runtime catalogue.
#include "tts/catalog/speech_catalog.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "catalog_home.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/speech_runtime_path.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"
#include "support/log_capture.h"
#include "tts/sidecar/sidecar_manager.h"

namespace wim_dax::tts::catalog {
namespace {

using namespace std::chrono_literals;
using models::CatalogModelDescriptor;
using models::DomainCatalog;
using models::ProviderDescriptor;
using nlohmann::json;

// The number of built-in rows without the local sidecar's own. The tests also use both values as
// an index: rows that are added after the built-in ones start at providers[10] and models[22].
constexpr std::size_t kBuiltInProviders = 10;
constexpr std::size_t kBuiltInModels = 22;

// Builds one provider as the runtime sends it, with the id both outside and in the nested provider
// object. The platforms decide whether the row is kept: on Linux the default passes, while
// {"darwin"} is dropped.
json provider(const std::string& id, json platforms = {"linux"}) {
    return {{"id", id},
            {"label", id + " label"},
            {"description", "runtime " + id},
            {"source_label", "Speech runtime"},
            {"provider",
             {{"id", id},
              {"label", id},
              {"engine_family", "runtime_family"},
              {"supported_platforms", std::move(platforms)}}}};
}

// Builds one model row of the runtime. The tests vary two things: with basic set to false the
// model is not listed at all, while a status such as "missing" is carried over into the row.
json model(const std::string& id, const std::string& provider_id, bool basic = true,
           const std::string& status = "ready") {
    return {{"id", id},
            {"provider_id", provider_id},
            {"label", id + " label"},
            {"description", "d"},
            {"source_label", "Speech runtime"},
            {"capabilities",
             {{"supports_basic_tts", basic},
              {"supports_voice_cloning", false},
              {"supports_instruction_prompt", false},
              {"supports_streaming", false}}},
            {"readiness",
             {{"status", status}, {"runtime_label", "Speech runtime"}, {"issues", json::array()}}},
            {"supported_languages", {"en"}}};
}

// Returns the whole body of a catalogue answer as text. The default selection is an empty object,
// so the runtime then claims no choice of its own.
std::string answer(json providers, json models, json selection = json::object()) {
    return json{{"providers", std::move(providers)},
                {"models", std::move(models)},
                {"selection", std::move(selection)}}
        .dump();
}

std::vector<std::string> ids(const std::vector<ProviderDescriptor>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.id);
    }
    return names;
}

// Model rows are named "provider/model", so a check also notices a model that ends up under the
// wrong provider.
std::vector<std::string> ids(const std::vector<CatalogModelDescriptor>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.provider_id + "/" + row.id);
    }
    return names;
}

// Collects every selected row instead of stopping at the first, so two selected rows would show up
// as a failure.
std::vector<std::string> selected(const DomainCatalog& catalog) {
    std::vector<std::string> names;
    for (const auto& row : catalog.models) {
        if (row.selected) {
            names.push_back(row.provider_id + "/" + row.id);
        }
    }
    return names;
}

// The base class supplies the home and the settings, and this one adds a fake runtime. The server
// member is built before the constructor body runs, so its address can already go into the
// environment there. Each test starts with no scripted answer and calls serve() when it needs one.
class SpeechCatalog : public test::CatalogHome {
protected:
    SpeechCatalog() {
        home.set_env("WIM_DAX_TTS_SIDECAR_URL", server.base_url() + "/v1/audio/speech");
        // The start attempt probes a port no runtime holds.
        home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT",
                     std::to_string(wim_dax::test::free_loopback_ports(1)[0]));
    }

    // The manager waits with a real sleep, so any pauses it makes while starting a runtime take
    // real time in these tests.
    std::shared_ptr<sidecar::LocalSidecarManager> manager(stt::SpeechBackend backend) {
        return std::make_shared<sidecar::LocalSidecarManager>(
            backend, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
            sidecar::reading(settings_copy));
    }

    // Settings and environment are read anew on each call, so a test can change either between two
    // calls and compare the results. A null sidecar is allowed and means that no start is
    // attempted.
    DomainCatalog built(sidecar::LocalSidecarManager* sidecar,
                        std::string_view platform = kThisPlatform) {
        return build_speech_runtime_catalog(sidecar, settings, platform);
    }

    // Calling this again replaces the earlier answer for the route. The body is sent unchanged
    // whatever the status is, which lets a test send a good body with a bad status or a broken one
    // with 200.
    void serve(std::string body, int status = 200) {
        server.on("GET", "/listen/catalog",
                  wim_dax::test::ScriptedResponse{.status = status, .body = std::move(body)});
    }

    std::size_t catalog_requests() const {
        return server.requests("GET", "/listen/catalog").size();
    }

    wim_dax::test::FakeHttpServer server;
};

// The runtime answer and the sidecar flag are both in place although neither may have an effect:
// with this back end the rows come from a built-in table, and the final count of requests must be
// zero.
TEST_F(SpeechCatalog, TheMlxAudioBackEndAsksNoRuntimeAndListsTheMlxTableOnItsOwnPlatform) {
    serve(answer({provider("kokoro")}, {model("kokoro-extra", "kokoro")}));
    home.set_env("WIM_DAX_ENABLE_LOCAL_SIDECAR_API", "1");
    settings::field::selected_tts_provider_id(settings) = "mlx_kokoro";
    settings::field::selected_tts_model_id(settings) = "kokoro-82m";
    const auto mlx = manager(stt::SpeechBackend::MlxAudio);

    const auto darwin = built(mlx.get(), "darwin");
    // On this platform the table adds 29 providers and 48 models after the built-in rows, which
    // gives 39 and 70 rows in all.
    ASSERT_EQ(darwin.providers.size(), kBuiltInProviders + 29);
    ASSERT_EQ(darwin.models.size(), kBuiltInModels + 48);
    EXPECT_EQ(darwin.providers[kBuiltInProviders].id, "mlx_kokoro");
    EXPECT_EQ(darwin.providers.back().id, "mlx_breeze_tts");
    EXPECT_EQ(darwin.models[kBuiltInModels].id, "kokoro-82m");
    EXPECT_EQ(darwin.models.back().id, "breeze-tts-2-bf16");
    // The stored provider and model pick the table's row, so the selection works for these rows
    // without any runtime.
    EXPECT_EQ(selected(darwin), std::vector<std::string>{"mlx_kokoro/kokoro-82m"});
    const auto& kokoro = darwin.models[kBuiltInModels];
    // The row is selected but its readiness is "missing", and so it is not active.
    EXPECT_EQ(kokoro.readiness_status, "missing");
    EXPECT_FALSE(kokoro.active);
    EXPECT_EQ(kokoro.runtime, (models::RuntimeRequirement{"runtime_mlx_kokoro", "mlx-audio runtime",
                                                          "mlx_audio", true}));
    EXPECT_EQ(darwin.providers[kBuiltInProviders].runtime.label, "MLX Kokoro runtime");

    // The same manager and settings are used again and only the platform changes, so the missing
    // rows can be due to nothing else.
    const auto on_linux = built(mlx.get());
    EXPECT_EQ(on_linux.providers.size(), kBuiltInProviders);
    EXPECT_EQ(on_linux.models.size(), kBuiltInModels);
    // The flag was set to "1" above, yet the local sidecar's rows are absent on both platforms.
    for (const auto* catalog : {&darwin, &on_linux}) {
        EXPECT_EQ(std::ranges::count(ids(catalog->providers), "local_sidecar_api"), 0);
        EXPECT_EQ(
            std::ranges::count(ids(catalog->models), "local_sidecar_api/local-sidecar-default"), 0);
    }
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(SpeechCatalog, WithoutAnswerableRuntimeOnlyTheBuiltInRowsRemain) {
    const auto legacy = manager(stt::SpeechBackend::SpeechRuntime);
    // The server accepts the request but holds back its answer, so only the caller's own time
    // limit can end the wait.
    server.on("GET", "/listen/catalog", wim_dax::test::ScriptedResponse{.stall = true});
    const auto start = std::chrono::steady_clock::now();
    const auto stalled = built(legacy.get());
    const auto took = std::chrono::steady_clock::now() - start;
    // The held request is let go only after the time is taken. Released earlier, it could end the
    // wait and the measurement would say nothing about the time limit.
    server.release_stalls();
    // The lower bound shows that the call really waited for the runtime. The upper one is wide so
    // that a slow machine does not fail the test.
    EXPECT_GE(took, 4500ms);
    EXPECT_LT(took, 60s) << "a hang guard: the runtime never answers";
    EXPECT_EQ(stalled.providers.size(), kBuiltInProviders);
    EXPECT_EQ(stalled.models.size(), kBuiltInModels);

    // Now nothing listens at the address at all. A refused connection must lead to the same rows
    // as a runtime that stays silent.
    home.set_env("WIM_DAX_TTS_SIDECAR_URL",
                 "http://127.0.0.1:" + std::to_string(wim_dax::test::free_loopback_ports(1)[0]) +
                     "/v1/audio/speech");
    const auto closed = built(legacy.get());
    EXPECT_EQ(ids(closed.models), ids(stalled.models));
}

TEST_F(SpeechCatalog, WithoutASidecarManagerTheRequestIsMadeWithoutAStartAttempt) {
    serve(answer(json::array(), json::array()));
    // The runtime port is set to the fake's own port, so that a start attempt reaches this server
    // and shows up as a POST to /listen/prepare.
    home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(server.port()));
    built(nullptr);
    EXPECT_EQ(catalog_requests(), 1u);
    EXPECT_EQ(server.requests("POST", "/listen/prepare").size(), 0u);
    const auto legacy = manager(stt::SpeechBackend::SpeechRuntime);
    built(legacy.get());
    // The counts run on from the first call: two catalogue requests in total, one for each call.
    // The earlier check for zero prepare requests had to come before this second call.
    EXPECT_EQ(catalog_requests(), 2u);
    // Only a lower bound is checked, because the manager may ask more than once while it starts
    // the runtime.
    EXPECT_GE(server.requests("POST", "/listen/prepare").size(), 1u);
}

TEST_F(SpeechCatalog, AFailedStartAttemptIsOneWarningAndTheRequestIsStillMade) {
    // A checkout without its Python environment cannot start.
    const auto checkout = home.root() / "speech-runtime";
    // The checkout has its app file but no Python environment, so the manager has something to
    // start and then fails at it.
    test::touch(checkout / "runtime" / "app.py");
    settings::field::speech_runtime_path(settings) = checkout.string();
    serve(answer({provider("kokoro")}, {model("kokoro-extra", "kokoro")}));
    // The capture must exist before the catalogue is built, or the warning would be missed.
    wim_dax::test::LogCapture logs;
    const auto legacy = manager(stt::SpeechBackend::SpeechRuntime);
    const auto catalog = built(legacy.get());
    EXPECT_EQ(logs.count(log::Level::Warn, "Speech runtime sidecar catalog auto-start failed: "),
              1u);
    EXPECT_EQ(catalog_requests(), 1u);
    // The failed start does not stop the request, and the fake answers it. The provider "kokoro"
    // is already built in, so the answer adds one model: 22 + 1 = 23.
    EXPECT_EQ(catalog.models.size(), kBuiltInModels + 1);
}

TEST_F(SpeechCatalog, AFailedOrMalformedAnswerLeavesTheBuiltInRowsSilently) {
    // The same good body is reused for the two error statuses, so those cases can fail only
    // because of the status.
    const std::string good = answer({provider("kokoro")}, {model("kokoro-extra", "kokoro")});
    const struct {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"not found", good, 404},
        {"server error", good, 500},
        {"trailing text", good + " x", 200},
        {"repeated key", R"({"providers":[],"providers":[],"models":[],"selection":{}})", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, so the request count starts at zero and must be exactly
        // one.
        wim_dax::test::FakeHttpServer answering;
        answering.on("GET", "/listen/catalog",
                     wim_dax::test::ScriptedResponse{.status = c.status, .body = c.body});
        home.set_env("WIM_DAX_TTS_SIDECAR_URL", answering.base_url() + "/v1/audio/speech");
        wim_dax::test::LogCapture logs;
        const auto catalog = built(nullptr);
        EXPECT_EQ(answering.requests().size(), 1u);
        EXPECT_EQ(catalog.providers.size(), kBuiltInProviders);
        EXPECT_EQ(catalog.models.size(), kBuiltInModels);
        // GoogleTest evaluates the streamed message only when the check fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(logs.records().empty()) << logs.records().front().message;
    }
    // The counter-check: the same good body with status 200 does add its model, which shows that
    // the cases above were not ignored for some other reason.
    serve(good);
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", server.base_url() + "/v1/audio/speech");
    EXPECT_EQ(built(nullptr).models.size(), kBuiltInModels + 1);
}

TEST_F(SpeechCatalog, TheLocalSidecarFlagListsItsRowsOnlyForExactlyOneAndNoRuntimeModels) {
    // The runtime sends a provider but no models, which is the condition for the flag to have an
    // effect at all.
    serve(answer({provider("kokoro")}, json::array()));
    const struct {
        const char* value;
        // The value is compared as it stands: other words for yes and a "1" with a blank before or
        // after it do not count.
        bool listed;
    } cases[] = {{"1", true}, {"true", false}, {"yes", false}, {" 1", false}, {"1 ", false}};
    for (const auto& c : cases) {
        home.set_env("WIM_DAX_ENABLE_LOCAL_SIDECAR_API", c.value);
        const auto catalog = built(nullptr);
        SCOPED_TRACE(c.value);
        // When listed, the sidecar has a fixed place among the built-in rows, third of the
        // providers and second of the models. Otherwise these places hold other rows, so the
        // comparison must give false.
        EXPECT_EQ(catalog.providers[2].id == "local_sidecar_api", c.listed);
        EXPECT_EQ(catalog.models[1].id == "local-sidecar-default", c.listed);
    }
    // Even with the exact value "1", one usable model from the runtime removes the sidecar's rows.
    home.set_env("WIM_DAX_ENABLE_LOCAL_SIDECAR_API", "1");
    serve(answer({provider("kokoro")}, {model("kokoro-extra", "kokoro")}));
    const auto with_models = built(nullptr);
    EXPECT_EQ(std::ranges::count(ids(with_models.providers), "local_sidecar_api"), 0);
}

TEST_F(SpeechCatalog, TheRuntimeSelectionCountsOnlyForProvidersItServes) {
    // The runtime reports its own choice, "kokoro-extra", which differs from every stored choice
    // below. Each result thus shows whose choice was used.
    serve(answer({provider("kokoro")}, {model("kokoro-extra", "kokoro")},
                 {{"selected_provider_id", "kokoro"}, {"selected_model_id", "kokoro-extra"}}));
    const struct {
        const char* provider;
        const char* model;
        std::vector<std::string> selected;
    } cases[] = {
        {"local_sidecar_api", "local-sidecar-default", {"kokoro/kokoro-extra"}},
        {"kokoro", "kokoro-82m-v1.0", {"kokoro/kokoro-extra"}},
        {"system_builtin", "system-default", {"system_builtin/system-default"}},
    };
    for (const auto& c : cases) {
        settings::field::selected_tts_provider_id(settings) = c.provider;
        settings::field::selected_tts_model_id(settings) = c.model;
        const auto catalog = built(nullptr);
        EXPECT_EQ(selected(catalog), c.selected) << c.provider;
    }
}

TEST_F(SpeechCatalog, RuntimeRowsReplaceBuiltInRowsInPlaceAndFollowThem) {
    // Four providers and six models, most of them with one reason to be kept or dropped. "LINUX"
    // matches whatever its case, "mac_only" is for another platform, the only model of "idle"
    // lacks basic speech, and "orphan" names a provider that is not in the answer.
    serve(answer(
        {provider("kokoro", {"LINUX"}), provider("mac_only", {"darwin"}), provider("idle"),
         provider("extra")},
        {model("kokoro-82m-v1.0", "kokoro", true, "missing"), model("kokoro-extra", "kokoro"),
         model("mac-model", "mac_only"), model("no-speech", "idle", false),
         model("extra-model", "extra"), model("orphan", "nobody")}));
    const auto catalog = built(nullptr);
    const auto providers = ids(catalog.providers);
    // Only "extra" is added, giving 11 providers. "kokoro" replaces its built-in row, "mac_only"
    // is dropped for its platform and "idle" because none of its models is kept.
    ASSERT_EQ(providers.size(), kBuiltInProviders + 1);
    // The replaced provider keeps the place of the built-in one, while its label and source now
    // come from the runtime.
    EXPECT_EQ(providers[5], "kokoro");
    EXPECT_EQ(catalog.providers[5].source_kind, models::CatalogSourceKind::Runtime);
    EXPECT_EQ(catalog.providers[5].label, "kokoro label");
    EXPECT_EQ(providers.back(), "extra");
    // This variable has the same name as the namespace, but a name in front of :: is looked up
    // without regard to variables, so models::CatalogSourceKind still works below.
    const auto models = ids(catalog.models);
    // Three of the six models are kept. One replaces a built-in row and two are added, so there
    // are 22 + 2 = 24.
    ASSERT_EQ(models.size(), kBuiltInModels + 2);
    EXPECT_EQ(models[5], "kokoro/kokoro-82m-v1.0");
    EXPECT_EQ(catalog.models[5].source_kind, models::CatalogSourceKind::Runtime);
    EXPECT_EQ(catalog.models[5].readiness_status, "missing");
    // Added models follow the built-in rows in the order in which the runtime sent them.
    EXPECT_EQ(std::vector<std::string>(models.end() - 2, models.end()),
              (std::vector<std::string>{"kokoro/kokoro-extra", "extra/extra-model"}));
}

// Here the only model is dropped, so no runtime model is left and both providers stay, even
// "quiet", which never had one. In the test above "idle" was dropped because other models were
// kept.
TEST_F(SpeechCatalog, AProviderWithoutKeptModelsStaysOnlyWhenNoModelIsKept) {
    serve(answer({provider("idle"), provider("quiet")}, {model("no-speech", "idle", false)}));
    const auto catalog = built(nullptr);
    const auto providers = ids(catalog.providers);
    EXPECT_EQ(std::vector<std::string>(providers.end() - 2, providers.end()),
              (std::vector<std::string>{"idle", "quiet"}));
    EXPECT_EQ(catalog.models.size(), kBuiltInModels);
}

// All rows share the provider "p", so two rows are duplicates here as soon as their ids match. The
// label only shows which of them survived.
CatalogModelDescriptor row(std::string id, bool installed,
                           models::CatalogSourceKind kind = models::CatalogSourceKind::Builtin,
                           std::string label = "") {
    return {.id = std::move(id),
            .provider_id = "p",
            .source_kind = kind,
            .label = std::move(label),
            .installed = installed};
}

// Three pairs, one for each rule. For "a" both are installed and built in, so the first stays. For
// "b" the later one wins because only it is installed. For "c" the runtime's row wins although it
// is not installed. The winner takes the place of the first, so the order stays a, b, c.
TEST_F(SpeechCatalog, DuplicatesKeepTheirFirstPlace) {
    using models::CatalogSourceKind;
    const auto merged = merge_duplicate_models({
        row("a", true, CatalogSourceKind::Builtin, "first"),
        row("b", false, CatalogSourceKind::Builtin, "first"),
        row("c", true, CatalogSourceKind::Builtin, "first"),
        row("a", true, CatalogSourceKind::Builtin, "later built-in"),
        row("b", true, CatalogSourceKind::Builtin, "installed later"),
        row("c", false, CatalogSourceKind::Runtime, "runtime"),
    });
    std::vector<std::string> labels;
    for (const auto& model : merged) {
        labels.push_back(model.id + ":" + model.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"a:first", "b:installed later", "c:runtime"}));
}

}  // namespace
}  // namespace wim_dax::tts::catalog
