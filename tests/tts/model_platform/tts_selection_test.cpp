// Choosing a speech model from the overview over a scripted synthesis catalogue.
#include "tts/model_platform/tts_selection.h"

#include <gtest/gtest.h>

#include "models/file_digest.h"
#include "models/tts_fixture.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "support/process.h"
#include "tts/install/tts_pack_install.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::models {
namespace {

using namespace std::chrono_literals;
using settings::TtsEnginePreference;
using settings::TtsVoicePreset;
using test::ScriptedResponse;

// Chooses speech models over a hand-written catalogue and local fake servers, and checks where a
// choice ends up: in the active preset, the selected provider and model, the engine preference and
// the request sent to the speech runtime. A choice passes through several steps that can refuse
// it: finding the provider and the row, installing what is missing and telling the runtime. The
// settings are written last, so a refusal at an earlier step leaves them as they were. SetUp puts
// a known catalogue, runtime answer and preset pair in place, and single tests replace the part
// they are about.
ProviderDescriptor provider(std::string id, std::string label, bool available = true) {
    return {.id = std::move(id),
            .domain = ModelDomain::Tts,
            .label = std::move(label),
            .available = available};
}

// A row starts out installed and runnable. Tests clear these flags for the states they need.
CatalogModelDescriptor row(std::string provider_id, std::string id, CatalogSourceKind kind,
                           std::string label = "Voice") {
    return {.id = std::move(id),
            .provider_id = std::move(provider_id),
            .domain = ModelDomain::Tts,
            .source_kind = kind,
            .label = std::move(label),
            .installed = true,
            .runnable = true};
}

// The rows are adjusted by position after the list is built: 3 is xtts-v2, 5 the Qwen3 base model,
// 7 and 8 the blocked rows, 9 the missing pack. A row inserted in the middle shifts these numbers,
// so new rows belong at the end.
DomainCatalog stub_catalog() {
    using enum CatalogSourceKind;
    DomainCatalog c;
    // "empty" has no row in the list below and "off" is not available. Each leads to a refusal of
    // its own.
    c.providers = {provider("system_builtin", "System"),
                   provider("sherpa_pack", "Packs"),
                   provider("kokoro", "Kokoro"),
                   provider("xtts", "XTTS"),
                   provider("mlx_kokoro", "MLX Kokoro"),
                   provider("qwen3_native", "Qwen3"),
                   provider("custom_engine", "Custom"),
                   provider("empty", "Empty Engine"),
                   provider("off", "Disabled Engine", false)};
    c.models = {row("system_builtin", "system-default", Builtin),
                row("sherpa_pack", "vits-amy", Builtin, "Amy (Piper)"),
                row("kokoro", "kokoro-82m-v1.0", Runtime),
                row("xtts", "xtts-v2", Runtime),
                row("mlx_kokoro", "kokoro-82m", Runtime),
                row("qwen3_native", "qwen3-0.6b-base", Builtin),
                row("custom_engine", "custom-model", Builtin),
                row("kokoro", "blocked", Runtime, "Blocked Voice"),
                row("kokoro", "needs-runtime", Runtime),
                row("sherpa_pack", "pack-missing", Builtin)};
    // Rows that support voice cloning keep the preset's voice profile when they are chosen. For
    // the other rows in this catalogue the profile is cleared.
    c.models[3].capabilities.supports_voice_cloning = true;
    c.models[5].capabilities.supports_voice_cloning = true;
    for (auto* blocked : {&c.models[7], &c.models[8]}) {
        blocked->runnable = false;
        blocked->installed = false;
    }
    // Row 7 gets no issue, so its refusal is a general text built from its label. Row 8 has two,
    // and the first becomes the error.
    c.models[8].readiness_issues = {"Start the speech runtime first.", "Second issue."};
    // Not installed but downloadable: choosing this row starts an installation instead of being
    // refused.
    c.models[9].installed = false;
    c.models[9].downloadable = true;
    return c;
}

// The voice, the profile and the voice label are filled in so that a test can see which of them a
// choice keeps, replaces or clears. The label "Mine" differs from the voice's "Bella", so it
// counts as a name given by the user.
TtsVoicePreset preset(std::string id, std::string provider_id) {
    return {.id = std::move(id),
            .label = "Mine",
            .provider_id = std::move(provider_id),
            .model_id = "old-model",
            .voice_id = "af_bella",
            .voice_profile_id = "prof-1",
            .voice_label_snapshot = "Bella"};
}

class TtsSelection : public ::testing::Test {
protected:
    // Also called by hand between table cases. It rewrites the catalogue, the runtime's answer and
    // the presets, but it does not clear the requests that the fake runtime has recorded.
    void SetUp() override {
        fixture_.tts->set_catalog(stub_catalog());
        fixture_.runtime.on("POST", "/listen/selection", ScriptedResponse{.body = "{}"});
        auto s = settings::read_copy(fixture_.settings());
        settings::field::tts_voice_presets(*s) = {preset("p1", "kokoro"),
                                                  preset("p2", "system_builtin")};
        settings::field::tts_active_preset_id(*s) = "p1";
        // Differs from the presets' "prof-1" on purpose: the expected request bodies then show
        // that the profile is taken from a preset and not from this setting.
        settings::field::selected_tts_profile_id(*s) = "settings-profile";
        settings::field::tts_engine_preference(*s) = TtsEnginePreference::Auto;
        settings::write_copy(fixture_.settings(), s);
    }
    // Takes a new copy at each call, so a check sees the settings as they are at that moment.
    settings::SettingsCopy stored() { return settings::read_copy(fixture_.settings()); }
    std::vector<test::ReceivedRequest> runtime_posts() const {
        return fixture_.runtime.requests("POST", "/listen/selection");
    }

    testing::TtsFixture fixture_;
};

// The runtime is told first; a setting changed while it answers is not written over.
TEST_F(TtsSelection, ASettingChangedDuringTheRuntimeCallIsKept) {
    // The handler changes the setting before it answers, so the change falls exactly between the
    // start of the choice and its storing.
    fixture_.runtime.on("POST", "/listen/selection", [this](const test::ReceivedRequest&) {
        fixture_.settings().update_settings(
            [](settings::AppSettings& s) { settings::field::paste_delay_ms(s) = 777; });
        return ScriptedResponse{.body = "{}"};
    });
    ASSERT_TRUE(tts::set_tts_platform_selection(fixture_.services(), "xtts", "xtts-v2"));
    EXPECT_EQ(runtime_posts().size(), 1u);
    // Writing back a copy taken before the request would undo the 777. The choice must be applied
    // to the settings as they are after the answer.
    EXPECT_EQ(settings::field::paste_delay_ms(*stored()), 777u);
    EXPECT_EQ(settings::field::tts_voice_presets(*stored()).at(0).model_id, "xtts-v2");
}

TEST_F(TtsSelection, TheChosenRowBecomesTheActivePresetsModel) {
    using enum TtsEnginePreference;
    // The preset starts on kokoro with voice af_bella. A pack or the native Qwen3 row stores its
    // own id as the voice and its row label as the voice label. The system provider and an
    // unchanged provider keep the voice, and another provider clears it but leaves the label
    // "Bella". A runtime_body of nullopt means that the runtime must not be called at all.
    const struct {
        std::string name;
        std::string provider;
        std::optional<std::string> model;
        TtsEnginePreference engine;
        std::string stored_provider;
        std::string stored_model;
        std::optional<std::string> voice;
        std::optional<std::string> voice_label;
        std::optional<std::string> profile;
        std::optional<std::string> runtime_body;
    } cases[] = {
        {"first system model, voice kept", "system_builtin", std::nullopt, System, "system_builtin",
         "system-default", "af_bella", "Bella", std::nullopt, std::nullopt},
        {"pack label", "sherpa_pack", "vits-amy", SherpaOnnx, "sherpa_pack", "vits-amy", "vits-amy",
         "Amy (Piper)", std::nullopt, std::nullopt},
        {"same runtime provider keeps the voice", "kokoro", "kokoro-82m-v1.0", Sidecar, "kokoro",
         "kokoro-82m-v1.0", "af_bella", "Bella", std::nullopt,
         R"({"model_id":"kokoro-82m-v1.0","profile_id":null,"provider_id":"kokoro"})"},
        {"another provider clears the voice, a cloning row keeps the profile", "xtts", "xtts-v2",
         Sidecar, "xtts", "xtts-v2", std::nullopt, "Bella", "prof-1",
         R"({"model_id":"xtts-v2","profile_id":"prof-1","provider_id":"xtts"})"},
        {"a runtime repository goes to the provider that lists its model", "local_sidecar_api",
         "Tavrolin/KOKORO", Sidecar, "kokoro", "kokoro-82m-v1.0", "af_bella", "Bella", std::nullopt,
         R"({"model_id":"kokoro-82m-v1.0","profile_id":null,"provider_id":"kokoro"})"},
        {"letter case alone reroutes too", "local_sidecar_api", "XTTS-V2", Sidecar, "xtts",
         "xtts-v2", std::nullopt, "Bella", "prof-1",
         R"({"model_id":"xtts-v2","profile_id":"prof-1","provider_id":"xtts"})"},
        {"an MLX provider tells the runtime nothing", "mlx_kokoro", "kokoro-82m", Sidecar,
         "mlx_kokoro", "kokoro-82m", std::nullopt, "Bella", std::nullopt, std::nullopt},
        {"the native Qwen3 base model takes a profile", "qwen3_native", "qwen3-0.6b-base", Auto,
         "qwen3_native", "qwen3-0.6b-base", "qwen3-0.6b-base", "Voice", "prof-1", std::nullopt},
        {"another built-in provider keeps the engine preference", "custom_engine", "custom-model",
         Auto, "custom_engine", "custom-model", std::nullopt, "Bella", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start from the kokoro preset, because what happens to the voice depends
        // on the provider chosen before.
        SetUp();
        // The fake runtime keeps the requests of earlier cases, so only the difference counts.
        const std::size_t posts_before = runtime_posts().size();
        const auto result =
            tts::select_tts_platform_model(fixture_.services(), c.provider, c.model);
        ASSERT_TRUE(result) << result.error();
        // Held in a named variable because p below refers to a preset inside this copy.
        const auto s = stored();
        EXPECT_EQ(settings::field::tts_engine_preference(*s), c.engine);
        const auto& p = settings::field::tts_voice_presets(*s).front();
        EXPECT_EQ(p.provider_id, c.stored_provider);
        EXPECT_EQ(p.model_id, c.stored_model);
        EXPECT_EQ(p.voice_id, c.voice);
        EXPECT_EQ(p.voice_label_snapshot, c.voice_label);
        EXPECT_EQ(p.voice_profile_id, c.profile);
        // With a rerouted choice these hold the provider and id of the row that was found, not the
        // ones that were asked for: local_sidecar_api with "XTTS-V2" is stored as xtts with
        // "xtts-v2".
        EXPECT_EQ(settings::field::selected_tts_provider_id(*s), c.stored_provider);
        EXPECT_EQ(settings::field::selected_tts_model_id(*s), c.stored_model);
        EXPECT_EQ(settings::field::tts_voice_presets(*s)[1], preset("p2", "system_builtin"))
            << "others untouched";
        const auto posts = runtime_posts();
        if (c.runtime_body) {
            ASSERT_EQ(posts.size(), posts_before + 1);
            // Compared as text, so the order of the keys and the explicit null for a missing
            // profile are part of the check.
            EXPECT_EQ(posts.back().body, *c.runtime_body);
            EXPECT_EQ(posts.back().header("Content-Type"), "application/json");
        } else {
            EXPECT_EQ(posts.size(), posts_before);
        }
    }
}

// The speech service's own installer behind a catalogue that offers one uninstalled pack.
class InstallingTtsManager final : public tts::catalog::TableTtsManager {
public:
    // The installer keeps a reference to the services and reads the events and settings from them
    // when an installation runs, so the services must outlive this manager.
    explicit InstallingTtsManager(ModelServices& services)
        : TableTtsManager(std::make_shared<models::ModelUsageRegistry>(),
                          [&services](std::string_view id, const CancelFlag& cancel) {
                              return tts::install::install_tts_pack(
                                  {.events = services.events,
                                   .settings = settings::read_copy(*services.settings)},
                                  id, cancel);
                          }) {}
    // Reports the pack as not installed each time it is asked, even after an installation. The
    // test therefore looks at tts_pack_catalog() for the real state.
    DomainCatalog speech_runtime_catalog(const settings::AppSettings&) override {
        DomainCatalog c;
        c.providers = {provider("sherpa_pack", "Packs")};
        // The installer receives this id, so it has to be one that install_tts_pack knows.
        c.models = {row("sherpa_pack", "tts-sherpa-en-us-lessac-medium", CatalogSourceKind::Builtin,
                        "English (US) - Lessac")};
        c.models[0].installed = false;
        c.models[0].downloadable = true;
        return c;
    }
};

TEST_F(TtsSelection, AnUninstalledOfflinePackIsInstalledFromItsReleaseAndChosen) {
    namespace fs = std::filesystem;
    test::FakeHttpServer releases;
    auto& home = fixture_.base.harness.home;
    // The server has no answer for anything under /mirror. The archive can be fetched only from
    // the release path scripted below.
    home.set_env("WIM_DAX_TTS_MODELS_BASE_URL", releases.base_url() + "/mirror");
    home.set_env("WIM_DAX_GITHUB_URL", releases.base_url());
    const auto work = fixture_.tts_dir() / "work";
    testing::write_text(work / "vits-piper-en_US-lessac-medium" / "en_US-lessac-medium.onnx", "m");
    testing::write_text(work / "vits-piper-en_US-lessac-medium" / "tokens.txt", "t");
    const auto archive = work / "lessac.tar.bz2";
    // Packing relative to the work folder makes the archive's entries begin with the voice's
    // folder name and not with the path of the temporary home.
    ASSERT_EQ(test::run_process({"tar", "-cjf", archive.string(), "-C", work.string(),
                                 "vits-piper-en_US-lessac-medium"})
                  .exit_code,
              0);
    // The archive is made afresh in this test, so the expected checksum has to be computed from
    // this very file. Any change to the archive must come before this step.
    home.set_env("WIM_DAX_TTS_PACK_SHA256_TTS_SHERPA_EN_US_LESSAC_MEDIUM",
                 *models::sha256_file_hex(archive, 4096));
    releases.on("GET",
                "/k2-fsa/sherpa-onnx/releases/download/tts-models/"
                "vits-piper-en_US-lessac-medium.tar.bz2",
                ScriptedResponse{.content_type = "application/octet-stream",
                                 .body = testing::read_text(archive)});
    const auto program = fixture_.tts_dir() / "runtime" / "sherpa-onnx-linux-x64" / "wrapper";
    // An empty script and an empty lib folder are enough for the runtime here, since the test
    // installs and chooses the pack but does not speak with it.
    testing::write_text(program / "bin" / "sherpa-onnx-offline-tts", "#!/bin/sh\n");
    fs::create_directories(program / "lib");
    fixture_.services().tts = std::make_shared<InstallingTtsManager>(fixture_.services());

    ASSERT_TRUE(tts::select_tts_platform_model(fixture_.services(), "sherpa_pack",
                                               "tts-sherpa-en-us-lessac-medium"));
    // Relies on the Lessac pack being the first entry of the pack catalogue.
    EXPECT_TRUE(tts::tts_pack_catalog().front().installed);
    const auto s = stored();
    EXPECT_EQ(settings::field::tts_engine_preference(*s), TtsEnginePreference::SherpaOnnx);
    EXPECT_EQ(settings::field::selected_tts_provider_id(*s), "sherpa_pack");
    EXPECT_EQ(settings::field::selected_tts_model_id(*s), "tts-sherpa-en-us-lessac-medium");
}

TEST_F(TtsSelection, RefusalsLeaveTheSettingsAsTheyWere) {
    // Lets the last case reach the installer and fail there, so that the installer's own message
    // must come through unchanged.
    fixture_.tts->fail_installs("The pack server is down.");
    // Ordered by how far a choice gets: the provider, then the row, then its readiness, then the
    // installation. "KOKORO-82M-V1.0" is refused because letter case counts when the provider is
    // named directly. It is ignored only when a local_sidecar_api id is matched to another
    // provider.
    const struct {
        std::string provider;
        std::optional<std::string> model;
        std::string error;
    } cases[] = {
        {"nope", "x", "Unknown TTS provider 'nope'"},
        {"off", std::nullopt, "TTS provider 'Disabled Engine' is not available in this build"},
        {"empty", std::nullopt, "No selectable models are available for 'Empty Engine'"},
        {"kokoro", "missing", "Unknown TTS model 'missing'"},
        {"kokoro", "KOKORO-82M-V1.0", "Unknown TTS model 'KOKORO-82M-V1.0'"},
        {"kokoro", "blocked", "TTS model 'Blocked Voice' is blocked."},
        {"kokoro", "needs-runtime", "Start the speech runtime first."},
        {"sherpa_pack", "pack-missing", "The pack server is down."},
    };
    const auto before = stored();
    for (const auto& c : cases) {
        const auto result =
            tts::select_tts_platform_model(fixture_.services(), c.provider, c.model);
        ASSERT_FALSE(result) << c.provider;
        EXPECT_EQ(result.error(), c.error);
    }
    // No case may write settings, so one comparison after the loop covers all eight.
    EXPECT_EQ(stored(), before);
    // Only the downloadable row may reach the installer. The blocked rows are not installed
    // either, but they are refused before that step.
    EXPECT_EQ(fixture_.tts->installs(), std::vector<std::string>{"pack-missing"});
    // The runtime is told only after a row has been found and made ready, so none of these
    // refusals may reach it.
    EXPECT_TRUE(runtime_posts().empty());
}

TEST_F(TtsSelection, RuntimeRefusalsNameTheStatus) {
    // The body is trimmed before it is used. If nothing remains, the message ends after the status
    // with a full stop, and otherwise the text follows a colon: "  model busy \n" becomes ": model
    // busy".
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {"", "Runtime selection update failed with HTTP 500 Internal Server Error."},
        {" \n\t ", "Runtime selection update failed with HTTP 500 Internal Server Error."},
        {"  model busy \n",
         "Runtime selection update failed with HTTP 500 Internal Server Error: "
         "model busy"},
    };
    const auto before = stored();
    for (const auto& c : cases) {
        // A new server for each case has a new address, so the address must be read from the
        // environment at the time of the call.
        test::FakeHttpServer runtime;
        runtime.on("POST", "/listen/selection",
                   ScriptedResponse{.status = 500, .content_type = "text/plain", .body = c.body});
        fixture_.base.harness.home.set_env("WIM_DAX_TTS_SIDECAR_URL", runtime.base_url());
        const auto result = tts::select_tts_platform_model(fixture_.services(), "xtts", "xtts-v2");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(stored(), before);
}

TEST_F(TtsSelection, ASilentRuntimeTimesOutWithTheSettingsUnchanged) {
    fixture_.runtime.on("POST", "/listen/selection", ScriptedResponse{.stall = true});
    const auto before = stored();
    const auto started = std::chrono::steady_clock::now();
    const auto result = tts::set_tts_platform_selection(fixture_.services(), "xtts", "xtts-v2");
    const auto took = std::chrono::steady_clock::now() - started;
    // Comes before the checks because a failed ASSERT leaves the test at once and would skip the
    // release.
    fixture_.runtime.release_stalls();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Failed to save runtime selection: ")) << result.error();
    // Ten times the limit leaves room for a slow machine while still failing if the timeout is not
    // applied.
    EXPECT_LT(took, 10 * tts::kRuntimeSelectionTimeout)
        << "a hang guard: the runtime never answers";
    EXPECT_EQ(stored(), before);
}

// The preset's label names the voice it speaks with, as the Reader's voice menu shows it, when
// the label was the voice's own; a label the user gave stays.
TEST_F(TtsSelection, APresetNamedByItsVoiceIsRenamedForTheChosenPack) {
    // Both passes start with "System Voice" as the voice label. The preset label equals it in the
    // first pass and is renamed to "Amy (Piper)", and it differs in the second and stays.
    for (const auto& [label, after] :
         {std::pair{"System Voice", "Amy (Piper)"}, std::pair{"Reading voice", "Reading voice"}}) {
        SCOPED_TRACE(label);
        auto s = stored();
        // Replaces the whole preset, so the second pass does not start from what the first one
        // stored.
        settings::field::tts_voice_presets(*s).front() = {.id = "p1",
                                                          .label = label,
                                                          .provider_id = "system_builtin",
                                                          .model_id = "system-default",
                                                          .voice_label_snapshot = "System Voice"};
        settings::write_copy(fixture_.settings(), s);
        ASSERT_TRUE(tts::select_tts_platform_model(fixture_.services(), "sherpa_pack", "vits-amy"));
        EXPECT_EQ(settings::field::tts_voice_presets(*stored()).front().label, after);
        // The voice label follows the chosen pack in both passes, whether or not the preset itself
        // is renamed.
        EXPECT_EQ(settings::field::tts_voice_presets(*stored()).front().voice_label_snapshot,
                  "Amy (Piper)");
    }
}

TEST_F(TtsSelection, AnActiveIdThatNamesNoPresetChangesNoPreset) {
    auto s = stored();
    settings::field::tts_active_preset_id(*s) = "gone";
    settings::write_copy(fixture_.settings(), s);
    ASSERT_TRUE(tts::select_tts_platform_model(fixture_.services(), "xtts", "xtts-v2"));
    const auto after = stored();
    // Without a matching active preset none is changed in its place, not even the first one.
    EXPECT_EQ(settings::field::tts_voice_presets(*after), settings::field::tts_voice_presets(*s));
    // The rest of the choice still takes effect: the engine preference is set and the runtime is
    // told.
    EXPECT_EQ(settings::field::tts_engine_preference(*after), TtsEnginePreference::Sidecar);
    ASSERT_EQ(runtime_posts().size(), 1u);
    EXPECT_EQ(runtime_posts()[0].body,
              R"({"model_id":"xtts-v2","profile_id":"prof-1","provider_id":"xtts"})")
        << "the profile comes from the first preset";
}

TEST_F(TtsSelection, AnEmptyCollectionSlugIsNotReplacedByTheDefault) {
    // The collection is served from the start, so in the first half it is the setting that keeps
    // it from being read and not a missing answer.
    fixture_.hub.on(
        "GET", "/api/collections/Tavrolin/wim-dax-tts-verified",
        ScriptedResponse{.body = R"({"items":[{"id":"acct/coll-voice","type":"model"}]})"});
    const auto empty =
        tts::select_tts_platform_model(fixture_.services(), "local_sidecar_api", "acct/coll-voice");
    ASSERT_FALSE(empty);
    // Without the collection nothing brings in the provider, so the choice fails at the provider
    // and not at the model.
    EXPECT_EQ(empty.error(), "Unknown TTS provider 'local_sidecar_api'");
    EXPECT_TRUE(fixture_.hub.requests().empty());

    // Only a variable that is absent altogether brings in the default collection. The same choice
    // then asks the hub once and gets as far as the row.
    fixture_.base.harness.home.unset_env("WIMDAX_HF_TTS_COLLECTION_SLUG");
    const auto chosen =
        tts::select_tts_platform_model(fixture_.services(), "local_sidecar_api", "acct/coll-voice");
    // The default collection's row is there; it has no runnable adapter yet.
    EXPECT_EQ(fixture_.hub.requests("GET", "/api/collections/Tavrolin/wim-dax-tts-verified").size(),
              1u);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error(),
              "acct/coll-voice is blocked until a runnable local TTS adapter is implemented.");
}

TEST_F(TtsSelection, AMissingRuntimeRepositoryIsDownloadedBeforeItIsStored) {
    auto catalog = stub_catalog();
    // The base catalogue has no such provider, so it is added together with its row.
    catalog.providers.push_back(provider("local_sidecar_api", "Runtime"));
    auto missing = row("local_sidecar_api", "acct/runtime-voice", CatalogSourceKind::Runtime);
    // Not installed but downloadable, and of the Runtime kind: this sends the choice to the Hub
    // download and not to the pack installer, as the empty install list at the end confirms.
    missing.installed = false;
    missing.downloadable = true;
    catalog.models.push_back(missing);
    fixture_.tts->set_catalog(catalog);
    fixture_.serve_repo("acct/runtime-voice", {{"model.bin", "weights"}});

    ASSERT_TRUE(tts::select_tts_platform_model(fixture_.services(), "local_sidecar_api",
                                               "acct/runtime-voice"));
    // The slash in the repository id becomes an underscore in the folder name.
    EXPECT_EQ(testing::read_text(fixture_.hf_store() / "acct_runtime-voice" / "model.bin"),
              "weights");
    EXPECT_EQ(settings::field::selected_tts_model_id(*stored()), "acct/runtime-voice");
    ASSERT_EQ(runtime_posts().size(), 1u);
    // A row of this exact name exists under local_sidecar_api, so the choice keeps that provider
    // and is not moved to another one. The profile is null because the row does not support voice
    // cloning.
    EXPECT_EQ(
        runtime_posts()[0].body,
        R"({"model_id":"acct/runtime-voice","profile_id":null,"provider_id":"local_sidecar_api"})");
    EXPECT_TRUE(fixture_.tts->installs().empty());
}

}  // namespace
}  // namespace wim_dax::models
