// The model rows of the speech catalogue and the storage their files lie on.
#include "tts/catalog/catalog_models.h"

#include <algorithm>

#include <fmt/core.h>
#include "../vibevoice_runtime_files.h"
#include "catalog_home.h"

#include "core/storage/storage_paths.h"
#include "settings/field/experimental_enabled.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/speech_runtime_path.h"
#include "tts/catalog/builtin_style_controls.h"
#include "tts/catalog/catalog_providers.h"
#include "tts/runtime_location.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts::catalog {
namespace {

using models::CatalogModelDescriptor;
using models::ModelStorageLocation;
using SpeechCatalogModels = test::CatalogHome;
using test::touch;
namespace fs = std::filesystem;

// Returns a reference into the rows, so the caller must keep the list alive and must not add to it
// while using the row. Provider and id are both needed, because the id "qwen3-0.6b-base" occurs
// under two providers.
const CatalogModelDescriptor& row_of(const std::vector<CatalogModelDescriptor>& rows,
                                     std::string_view provider, std::string_view id) {
    const auto found = std::ranges::find_if(rows, [&](const CatalogModelDescriptor& row) {
        return row.provider_id == provider && row.id == id;
    });
    EXPECT_NE(found, rows.end()) << provider << " " << id;
    return *found;
}

TEST_F(SpeechCatalogModels, TheBuiltInOrder) {
    const auto rows = builtin_tts_models(settings, {"system_builtin", "system-default"}, true);
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.provider_id + "/" + row.id);
    }
    // Guards begin() + 13 and rows[12] below, which would reach past the end of a shorter list.
    ASSERT_GE(ids.size(), 13u);
    // The thirteenth id is taken from the rows themselves, so only its provider is pinned: the
    // packs must begin there, whichever comes first.
    EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 13),
              (std::vector<std::string>{
                  "system_builtin/system-default", "local_sidecar_api/local-sidecar-default",
                  "openvoice/openvoice", "chatterbox/chatterbox", "chatterbox/chatterbox-turbo",
                  "chatterbox/chatterbox-multilingual", "kokoro/kokoro-82m-v1.0", "xtts/xtts-v2",
                  "supertonic/supertonic-3", "lfm_audio_gguf/lfm2-5-audio-1-5b-q4-0",
                  "vibevoice/vibevoice-realtime-0-5b", "qwen3_native/qwen3-0.6b-base",
                  "sherpa_pack/" + rows[12].id}));
    EXPECT_EQ(ids.back(), "sherpa_pack/qwen3-0.6b-base");
    // The thirteen rows compared above and ten after them, 23 in all; a new model changes this
    // number.
    EXPECT_EQ(ids.size(), 13u + 10u);
    // The last argument decides whether the local sidecar row is listed. Without it OpenVoice
    // moves up from index 2 to index 1.
    EXPECT_EQ(builtin_tts_models(settings, {"system_builtin", "system-default"}, false)[1].id,
              "openvoice");
}

// The LFM2.5 Audio set holds a runner program, fetched only against a known digest: without one
// for this system the row is offered for no download and says why; with one, it names the Linux
// runner it fetches.
TEST_F(SpeechCatalogModels, TheLfmAudioRowIsOfferedOnlyWithAKnownRunner) {
    // The rows are built again in each pass, so the digest must be read from the environment at
    // every call and not kept from the first.
    for (const bool known : {false, true}) {
        SCOPED_TRACE(known);
        if (known) {
            // A SHA-256 digest is written as 64 hex digits, so this has the form of one; no runner
            // is fetched here, so it need not match a file.
            home.set_env("WIM_DAX_LFM_RUNNER_SHA256", std::string(64, '0'));
        } else {
            // Cleared explicitly, since the environment in which the tests run may already set it.
            home.unset_env("WIM_DAX_LFM_RUNNER_SHA256");
        }
        const auto rows = builtin_tts_models(settings, {"system_builtin", "system-default"}, true);
        const auto& row = row_of(rows, "lfm_audio_gguf", "lfm2-5-audio-1-5b-q4-0");
        EXPECT_EQ(row.downloadable, known);
        EXPECT_EQ(row.readiness_status, known ? "missing" : "unavailable");
        // Exactly one reason is given in either pass, and the next line reads it by index.
        ASSERT_EQ(row.readiness_issues.size(), 1u);
        EXPECT_EQ(row.readiness_issues[0],
                  known ? "Download the LFM2.5 Audio GGUF assets from Hugging Face to install the "
                          "Q4_0 model and its Linux runner."
                        : "No verified LFM2.5 Audio runner is configured for this system.");
    }
}

TEST_F(SpeechCatalogModels, TheSystemRowIsSelectedOnlyAsItself) {
    // Provider and model id must both match. The second case breaks the provider, the third the
    // id, and the last leaves the id out, which does not count as choosing the provider's default
    // model.
    const struct {
        CatalogSelection selection;
        bool selected;
    } cases[] = {
        {{"system_builtin", "system-default"}, true},
        {{"sherpa_pack", "system-default"}, false},
        {{"system_builtin", "other"}, false},
        {{"system_builtin", std::nullopt}, false},
    };
    for (const auto& c : cases) {
        const auto row = builtin_tts_models(settings, c.selection, false)[0];
        SCOPED_TRACE(c.selection.provider_id + " " + c.selection.model_id.value_or("none"));
        EXPECT_TRUE(row.installed);
        EXPECT_TRUE(row.runnable);
        EXPECT_FALSE(row.downloadable);
        EXPECT_EQ(row.selected, c.selected);
        // This row can run in every case, so active comes down to selected. Rows that depend on
        // files or a runtime can be selected without being active.
        EXPECT_EQ(row.active, c.selected);
        EXPECT_EQ(row.readiness_status, "ready");
        EXPECT_EQ(row.delivery_support, provider_delivery_support("system_builtin"));
        // The whole struct is compared, so a flag not named here must keep its default.
        EXPECT_EQ(row.capabilities,
                  (models::CapabilityFlags{.loadable = true, .local_only = true}));
    }
}

TEST_F(SpeechCatalogModels, TheLocalSidecarRowIsActiveWhenSelectedEvenWhilePrivacyBlocksIt) {
    // The host is not the local machine, which is what makes local privacy mode block the
    // endpoint.
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", "http://192.0.2.7:8008/v1/audio/speech");
    settings::field::local_privacy_mode(settings) = true;
    const auto rows =
        builtin_tts_models(settings, {"local_sidecar_api", "local-sidecar-default"}, true);
    const auto& row = row_of(rows, "local_sidecar_api", "local-sidecar-default");
    EXPECT_FALSE(row.runnable);
    EXPECT_TRUE(row.installed);
    EXPECT_TRUE(row.selected);
    // Active here does not follow runnable, unlike the table models: Kokoro below is selected but
    // stays inactive while it has no runtime.
    EXPECT_TRUE(row.active);
    EXPECT_EQ(row.label, "OpenAI-Compatible Speech API");
}

// The Speech runtime as its archive unpacks, knowing every model of the table.
void install_speech_runtime() {
    // Each model id goes on its own line in single quotes. Taking the ids from the table keeps the
    // fake runtime in step when a model is added.
    std::string config;
    for (const auto& model : sidecar_tts_model_table()) {
        config += fmt::format("'{}'\n", model.id);
    }
    touch(speech_runtime_dir() / "speech-runtime" / "runtime" / "app.py");
    touch(speech_runtime_dir() / "speech-runtime" / "runtime" / "config.py", config);
}

// Only the presence of files in the right folders is simulated; one small dummy file is enough for
// a model to count as installed.
TEST_F(SpeechCatalogModels, RuntimeTableModelsAreFoundInTheirFolders) {
    install_speech_runtime();
    // Only the secondary folder, which two models share, and XTTS's own secondary folder.
    touch(store() / "chatterbox" / "model.pt");
    touch(store() / "coqui-tts" / "model.pth");
    // One top folder inside the install folder, as an archive unpacks.
    touch(store() / "Kokoro" / "kokoro-v1" / "weights.bin");
    const auto rows =
        builtin_tts_models(settings, {"chatterbox", "chatterbox-multilingual"}, false);
    // The one file in "chatterbox" installs two models, the plain and the multilingual one, but
    // not turbo, which does not accept that folder. Kokoro is found although its file lies one
    // folder deeper. Supertonic and OpenVoice have no files and must come out missing.
    const struct {
        const char* provider;
        const char* id;
        bool installed;
    } cases[] = {
        {"chatterbox", "chatterbox", true},        {"chatterbox", "chatterbox-multilingual", true},
        {"chatterbox", "chatterbox-turbo", false}, {"xtts", "xtts-v2", true},
        {"kokoro", "kokoro-82m-v1.0", true},       {"supertonic", "supertonic-3", false},
        {"openvoice", "openvoice", false},
    };
    for (const auto& c : cases) {
        const auto& row = row_of(rows, c.provider, c.id);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(row.installed, c.installed);
        EXPECT_EQ(row.runnable, c.installed);
        // An installed model stays downloadable, so this flag cannot be used to tell whether the
        // files are here.
        EXPECT_TRUE(row.downloadable);
        EXPECT_EQ(row.readiness_status, c.installed ? "ready" : "missing");
        // Issues are listed exactly when the model is not installed: a ready row must not carry a
        // leftover message.
        EXPECT_EQ(row.readiness_issues.empty(), c.installed);
    }
    const auto& multilingual = row_of(rows, "chatterbox", "chatterbox-multilingual");
    EXPECT_TRUE(multilingual.selected);
    EXPECT_TRUE(multilingual.active);
    EXPECT_EQ(multilingual.source_url, "https://huggingface.co/ResembleAI/chatterbox");
    EXPECT_EQ(
        multilingual.runtime,
        (models::RuntimeRequirement{"managed_chatterbox", "Speech runtime", "chatterbox", true}));
    EXPECT_EQ(multilingual.locale, "mul");
    EXPECT_EQ(multilingual.license_label, "MIT");
    // Compared with the function that supplies the controls, not with a fixed list, so a change to
    // the controls themselves does not fail here.
    EXPECT_EQ(multilingual.delivery_support.advanced_controls,
              builtin_model_style_controls("chatterbox", "chatterbox-multilingual"));
    EXPECT_EQ(row_of(rows, "supertonic", "supertonic-3").readiness_issues,
              std::vector<std::string>{"Supertonic 3 is available to download and Wim Dax will "
                                       "install the required Speech runtime automatically."});
    // Turbo is not installed in this setup, so these capabilities must come from the table and not
    // from files found on disk.
    const auto& turbo = row_of(rows, "chatterbox", "chatterbox-turbo");
    EXPECT_TRUE(turbo.capabilities.supports_voice_cloning);
    EXPECT_TRUE(turbo.capabilities.downloadable);
    EXPECT_TRUE(turbo.capabilities.supports_inline_tags);
    EXPECT_FALSE(turbo.capabilities.supports_instruction_prompt);
}

// With no Speech runtime to be had, the rows of its models say so and are offered neither for
// download nor for use; files already here run in a checkout of the runtime.
TEST_F(SpeechCatalogModels, RuntimeTableModelsWithoutARuntimeToBeHadSayWhy) {
    // The files are here from the start, so the first part shows that files alone do not make a
    // model usable.
    touch(store() / "Kokoro" / "kokoro-v1" / "weights.bin");
    // All four must hold together. A row that kept just one of the two downloadable flags would
    // still offer a download that cannot work.
    const auto unavailable = [](const CatalogModelDescriptor& row) {
        return !row.downloadable && !row.capabilities.downloadable && !row.runnable &&
               row.readiness_status == "unavailable";
    };
    const auto rows = builtin_tts_models(settings, {"kokoro", "kokoro-82m-v1.0"}, false);
    // Goes over the table and not a fixed list, so a newly added model is held to the same rule.
    for (const auto& model : sidecar_tts_model_table()) {
        SCOPED_TRACE(model.id);
        const auto& row = row_of(rows, model.family, model.id);
        EXPECT_TRUE(unavailable(row));
        EXPECT_EQ(row.readiness_issues,
                  std::vector<std::string>{fmt::format(
                      "{} is not available here: it runs in the Speech runtime, which this build "
                      "cannot install. No verified Speech runtime is configured for this system.",
                      model.label)});
    }
    // Kokoro is both selected and present on disk here, yet with nothing to run it in it must not
    // be active.
    EXPECT_FALSE(row_of(rows, "kokoro", "kokoro-82m-v1.0").active);

    // A checkout has its "runtime" folder directly inside, and the setting names the folder above
    // it. The unpacked archive laid out by install_speech_runtime has one more "speech-runtime"
    // level.
    const auto checkout = home.root() / "Apps" / "Speech";
    touch(checkout / "runtime" / "app.py");
    settings::field::speech_runtime_path(settings) = checkout.string();
    // The rows are plain copies of the state at the time of the call, so they have to be built
    // again after the setting changes.
    const auto with_checkout = builtin_tts_models(settings, {"kokoro", "kokoro-82m-v1.0"}, false);
    const auto& kokoro = row_of(with_checkout, "kokoro", "kokoro-82m-v1.0");
    EXPECT_TRUE(kokoro.runnable);
    EXPECT_TRUE(kokoro.active);
    EXPECT_EQ(kokoro.readiness_status, "ready");
    EXPECT_TRUE(unavailable(row_of(with_checkout, "supertonic", "supertonic-3")))
        << "a download still needs the runtime installed";
}

TEST_F(SpeechCatalogModels, VibeVoiceReadinessByLabsAndFiles) {
    // Builds the rows afresh on every call, so each later step sees the new files and settings.
    // The row is returned as a copy, because the list it refers to is gone once the call ends.
    const auto vibevoice = [&] {
        return row_of(builtin_tts_models(settings, {"vibevoice", "vibevoice-realtime-0-5b"}, false),
                      "vibevoice", "vibevoice-realtime-0-5b");
    };
    // The model goes from missing to blocked to ready. With no files it can be downloaded even
    // while experimental features are off, although the issue already asks for them.
    const auto missing = vibevoice();
    EXPECT_EQ(missing.readiness_status, "missing");
    EXPECT_TRUE(missing.downloadable);
    EXPECT_TRUE(missing.capabilities.downloadable);
    EXPECT_FALSE(missing.installed);
    EXPECT_EQ(missing.readiness_issues,
              std::vector<std::string>{
                  "Enable experimental features in Settings → Labs to use VibeVoice."});
    // A single weights file is enough to count as installed and to withdraw the download offer,
    // but not to make the model usable.
    touch(*core::vibevoice_store_dir() / "model.safetensors");
    const auto blocked = vibevoice();
    EXPECT_EQ(blocked.readiness_status, "blocked");
    EXPECT_FALSE(blocked.downloadable);
    EXPECT_TRUE(blocked.installed);
    EXPECT_FALSE(blocked.active);
    // With the features on, the remaining issue must be the next obstacle, the runtime; the hint
    // about Labs has to disappear.
    settings::field::experimental_enabled(settings) = true;
    EXPECT_EQ(vibevoice().readiness_issues,
              std::vector<std::string>{
                  "VibeVoice model files are present, but the managed speech runtime is missing "
                  "the VibeVoice bridge, Python environment, or voice preset files."});
    // A complete snapshot still waits for the speech runtime's bridge and environment.
    touch(*core::vibevoice_store_dir() / "preprocessor_config.json");
    touch(*core::vibevoice_store_dir() / "config.json");
    const auto snapshot_only = vibevoice();
    EXPECT_EQ(snapshot_only.readiness_status, "blocked");
    EXPECT_FALSE(snapshot_only.active);
    // The runtime is placed beside the model folder and not inside it, and is then found through
    // the setting.
    const auto checkout = core::vibevoice_store_dir()->parent_path() / "speech-runtime";
    wim_dax::test::lay_out_vibevoice_runtime(checkout);
    settings::field::speech_runtime_path(settings) = checkout.string();
    const auto ready = vibevoice();
    EXPECT_EQ(ready.readiness_status, "ready");
    // Snapshot, experimental features and runtime are now all in place; the checks above show the
    // row blocked while one of them was still lacking.
    EXPECT_TRUE(ready.readiness_issues.empty());
    EXPECT_TRUE(ready.active);
}

TEST_F(SpeechCatalogModels, TheQwen3ModelIsListedTwiceAndInstalledInBothOrNeither) {
    // The pass without files must come first, because the file written in the second stays on
    // disk.
    for (const bool installed : {false, true}) {
        if (installed) {
            // One folder serves both rows, which is why they are installed together or not at all.
            touch(*core::tts_models_dir() / "packs" / "qwen3-0.6b-base" / "config.json");
        }
        const auto rows = builtin_tts_models(settings, {"qwen3_native", "qwen3-0.6b-base"}, false);
        const auto& native = row_of(rows, "qwen3_native", "qwen3-0.6b-base");
        const auto& pack = row_of(rows, "sherpa_pack", "qwen3-0.6b-base");
        EXPECT_EQ(native.installed, installed);
        EXPECT_EQ(pack.installed, installed);
        EXPECT_EQ(native.active, installed);
        // Both rows have the selected model id, so only the provider keeps the second from being
        // marked as selected too.
        EXPECT_FALSE(pack.selected);
        EXPECT_EQ(native.description, "Voice cloning from reference audio.");
        EXPECT_TRUE(native.capabilities.supports_streaming);
        EXPECT_TRUE(native.capabilities.supports_voice_cloning);
        EXPECT_EQ(native.readiness_issues.empty(), installed);
        EXPECT_EQ(pack.description, "Offline pack for " + pack.locale.value_or(""));
        EXPECT_EQ(pack.license_label, "Sherpa ONNX model assets");
    }
}

models::ProviderDescriptor runtime_provider(std::string id) {
    // The id is used for the descriptor and for its provider entry alike. "family" and "MIT" are
    // recognisable values that the model rows are expected to take over.
    return runtime_provider_descriptor(
        {.id = id,
         .label = "L",
         .provider = {.id = id, .label = "L", .engine_family = "family", .license_label = "MIT"}},
        {});
}

RuntimeListenModelCatalogEntry runtime_model(std::string id, std::string provider,
                                             std::string status) {
    // Only id, provider and status vary between tests. The rest is fixed, so a difference in a
    // resulting row comes from one of these three or from a change the test makes itself.
    return {.id = std::move(id),
            .provider_id = std::move(provider),
            .label = "Model",
            .description = "d",
            .source_label = "s",
            .capabilities = {.supports_basic_tts = true},
            .readiness = {.status = std::move(status), .runtime_label = "Runtime X"},
            .supported_languages = {"en"}};
}

TEST_F(SpeechCatalogModels, RuntimeStatusWordsInAnyCase) {
    // "downloading" separates the two flags: the model counts as installed but cannot run yet. The
    // other words set both alike.
    const struct {
        const char* status;
        bool installed;
        bool runnable;
    } cases[] = {
        {"ready", true, true},     {"Ready", true, true},     {"READY", true, true},
        {"missing", false, false}, {"MISSING", false, false}, {"downloading", true, false},
    };
    const auto provider = runtime_provider("mlx_dia");
    for (const auto& c : cases) {
        const auto row = runtime_model_descriptor(runtime_model("dia-1.6b", "mlx_dia", c.status),
                                                  provider, {"mlx_dia", "dia-1.6b"});
        SCOPED_TRACE(c.status);
        EXPECT_EQ(row.installed, c.installed);
        EXPECT_EQ(row.runnable, c.runnable);
        // The model is selected in every case, so active depends on runnable alone.
        EXPECT_EQ(row.active, c.runnable);
        EXPECT_TRUE(row.selected);
        // Case is ignored only for the decision; the word itself is passed on unchanged, so
        // "READY" stays "READY" in the row.
        EXPECT_EQ(row.readiness_status, c.status);
    }
    const auto row = runtime_model_descriptor(runtime_model("dia-1.6b", "mlx_dia", "ready"),
                                              provider, {"mlx_dia", "other"});
    // The entry carries no address, so the link is looked up by provider and model id.
    EXPECT_EQ(row.source_url, "https://huggingface.co/mlx-community/Dia-1.6B-fp16");
    // Put together from several sources: "runtime_" and the provider id, the label from the
    // model's readiness, and the engine family from the provider.
    EXPECT_EQ(row.runtime,
              (models::RuntimeRequirement{"runtime_mlx_dia", "Runtime X", "family", true}));
    EXPECT_EQ(row.license_label, "MIT");
    // The entry lists "en" as a supported language, but that must not be turned into a locale.
    EXPECT_EQ(row.locale, std::nullopt);
    EXPECT_TRUE(row.downloadable);
    EXPECT_FALSE(row.selected);
    EXPECT_EQ(row.source_kind, models::CatalogSourceKind::Runtime);
    EXPECT_EQ(row.delivery_support.advanced_controls,
              builtin_model_style_controls("mlx_dia", "dia-1.6b"));
    // A model without a known source has no link and so nothing to download, even though the
    // runtime reports it as ready.
    const auto unknown = runtime_model_descriptor(runtime_model("x", "kokoro", "ready"),
                                                  runtime_provider("kokoro"), {"kokoro", "x"});
    EXPECT_EQ(unknown.source_url, std::nullopt);
    EXPECT_FALSE(unknown.downloadable);
}

TEST_F(SpeechCatalogModels, InstructionPromptsAddOneStyleInstructionsControl) {
    auto entry = runtime_model("chatterbox-turbo", "chatterbox", "ready");
    entry.capabilities.supports_instruction_prompt = true;
    const auto provider = runtime_provider("chatterbox");
    const auto ids = [](const CatalogModelDescriptor& row) {
        std::vector<std::string> names;
        for (const auto& control : row.delivery_support.advanced_controls) {
            names.push_back(control.id);
        }
        return names;
    };
    // The entry lists no controls of its own, so the built-in four for this model are used and
    // "style_instructions" is added at the end.
    const auto built_in = runtime_model_descriptor(entry, provider, {});
    EXPECT_EQ(ids(built_in), (std::vector<std::string>{"randomness", "repetition_penalty", "top_p",
                                                       "top_k", "style_instructions"}));
    EXPECT_EQ(built_in.delivery_support.advanced_controls.back().description,
              "Optional provider-specific speaking instructions passed through to the runtime.");
    // A control with that id is already in the runtime's list, so no second one is added and it
    // keeps its place at the front. The built-in controls are not mixed in.
    entry.style_controls = {{.id = "style_instructions", .label = "Mine", .kind = "text"},
                            {.id = "expressiveness", .label = "E", .kind = "slider"}};
    const auto listed = runtime_model_descriptor(entry, provider, {});
    EXPECT_EQ(ids(listed), (std::vector<std::string>{"style_instructions", "expressiveness"}));
    // Follows from the runtime listing an "expressiveness" control.
    EXPECT_EQ(listed.delivery_support.expressiveness_mode, models::TtsExpressivenessMode::Native);
    // "dial" is not a kind the catalogue knows, so the control is dropped. The built-in ones do
    // not come back in its place, which leaves only the added "style_instructions".
    entry.style_controls = {{.id = "x", .label = "X", .kind = "dial"}};
    EXPECT_EQ(ids(runtime_model_descriptor(entry, provider, {})),
              std::vector<std::string>{"style_instructions"});
}

TEST_F(SpeechCatalogModels, StorageLocationsOfInstalledRows) {
    // The drive is connected before the rows are built, so that the files on it are found as well
    // as the local ones.
    const auto drive = connect_drive();
    touch(drive / "tts" / "store" / "Kokoro" / "weights.bin");
    touch(store() / "chatterbox" / "model.pt");
    touch(store() / "MLX" / "Kokoro-82M-bf16" / "config.json", "{}");
    touch(store() / "MLX" / "Kokoro-82M-bf16" / "model.safetensors");
    // The model id "owner/name" becomes the folder "owner--name", as a slash cannot be part of a
    // folder name. The folder may be empty: the runtime's word decides whether the model is
    // installed.
    fs::create_directories(*core::hf_tts_store_dir() / "owner--name");
    // Not const, because runtime rows are appended and the locations are then written into the
    // list in place.
    auto rows = builtin_tts_models(settings, {"system_builtin", "system-default"}, false);
    const auto provider = runtime_provider("owner");
    rows.push_back(
        runtime_model_descriptor(runtime_model("owner/name", "owner", "ready"), provider, {}));
    rows.push_back(
        runtime_model_descriptor(runtime_model("kokoro-82m", "owner", "missing"), provider, {}));
    rows.push_back(
        runtime_model_descriptor(runtime_model("kokoro-82m", "mlx_kokoro", "ready"), provider, {}));
    // Reported as ready by the runtime but with no folder in any store, so its location has to
    // stay unknown.
    rows.push_back(
        runtime_model_descriptor(runtime_model("other/name", "owner", "ready"), provider, {}));
    // Has to follow the last push_back, since it fills in only the rows already in the list.
    assign_catalog_storage_locations(settings, rows);
    // External means found on the drive, Local found under the local root. No location is given
    // for the system voice, which has no files, nor for a model that is not installed, such as
    // XTTS here.
    const struct {
        const char* provider;
        const char* id;
        std::optional<ModelStorageLocation> location;
    } cases[] = {
        {"system_builtin", "system-default", std::nullopt},
        {"kokoro", "kokoro-82m-v1.0", ModelStorageLocation::External},
        {"chatterbox", "chatterbox", ModelStorageLocation::Local},
        {"chatterbox", "chatterbox-multilingual", ModelStorageLocation::Local},
        {"xtts", "xtts-v2", std::nullopt},
        {"owner", "owner/name", ModelStorageLocation::Local},
        {"owner", "kokoro-82m", std::nullopt},  // files there, but the runtime says missing
        {"mlx_kokoro", "kokoro-82m", ModelStorageLocation::Local},
        {"owner", "other/name", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_of(rows, c.provider, c.id).storage_location, c.location)
            << c.provider << " " << c.id;
    }
    // Files on the connected drive count as installed just like local ones.
    EXPECT_TRUE(row_of(rows, "kokoro", "kokoro-82m-v1.0").installed);
}

}  // namespace
}  // namespace wim_dax::tts::catalog
