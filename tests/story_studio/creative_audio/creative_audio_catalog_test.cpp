/*
 * Drives the creative-audio commands through the dispatcher over a temporary home and checks what
 * the model catalogue answers. Tests put one-byte files where weights, interpreter and script are
 * expected, then ask for the catalogue again and compare flags, so the disk, the stored settings
 * and the download registry together decide each entry. The storage roots live outside the
 * fixture, which points them at the temporary home before a test and empties them after it.
 * Deletes are judged by the answer, by what is left on disk, and by the stored choice or the
 * events recorded.
 */
#include "story_studio/creative_audio/creative_audio_catalog.h"

#include <filesystem>

#include "commands/setting_commands_fixture.h"
#include "commands/speech_settings/speech_settings.h"
#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "settings/field/selected_creative_audio_model_id.h"
#include "story_studio/creative_audio/creative_audio_commands.h"
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"
#include "tts/runtime_location.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The order counts: entries are compared by position, and when the stored choice cannot run, the
// first runnable model in this order is selected. Moving an id therefore changes expectations in
// several tests.
const std::vector<std::string> kIds = {"stable-audio-3-small-sfx", "stable-audio-3-small-music",
                                       "musicgen-small", "audioldm2", "audioldm2-music"};

// Compared as a whole list, so a missing, extra or moved key fails. That works because
// ordered_json iterates in insertion order, where plain json would give the keys sorted.
const std::vector<std::string> kDescriptorKeys = {"id",
                                                  "label",
                                                  "provider",
                                                  "provider_id",
                                                  "description",
                                                  "source_kind",
                                                  "source_url",
                                                  "license_label",
                                                  "runtime_label",
                                                  "size_hint_label",
                                                  "installed",
                                                  "storage_location",
                                                  "runnable",
                                                  "selected",
                                                  "active",
                                                  "downloadable",
                                                  "recommended",
                                                  "status_label",
                                                  "availability",
                                                  "experimental",
                                                  "unavailable_reason",
                                                  "modes"};

class CreativeAudioCatalog : public commands::test::SettingCommandsTest {
protected:
    CreativeAudioCatalog() {
        // With no active root, a model can only be found as "local"; the external-drive test
        // stores its own roots over these.
        core::store_model_storage_roots(
            {.status = {}, .local_root = models_root(), .active_root = std::nullopt});
        EXPECT_TRUE(register_creative_audio_commands(dispatcher_, services_));
        EXPECT_TRUE(
            commands::speech_settings::register_speech_settings_commands(dispatcher_, speech_));
    }
    // Runs before the base class is torn down. Without the reset, the next test in the same
    // process would start with roots that point into this test's home.
    ~CreativeAudioCatalog() override { core::store_model_storage_roots({}); }

    static fs::path models_root() { return *core::app_data_dir() / "models"; }
    static fs::path creative_root() { return *core::creative_audio_models_dir(); }
    static fs::path runtime_dir() { return *creative_audio_runtime_dir(); }

    // The content is a single "x", yet models built from such files are expected to count as
    // installed: presence decides, not content or size.
    static void touch(const fs::path& path) { wim_dax::test::write_file(path, "x"); }

    // Writes three weight files that both Stable Audio entries share, plus one per mode: "sfx"
    // gives dit_sm-sfx_f16.npz, so {"sfx", "music"} leaves five files. No interpreter or script is
    // needed for these entries to become "Ready", unlike the Hugging Face ones.
    static void install_stable_audio3(std::initializer_list<const char*> modes) {
        for (const char* file :
             {"t5gemma_f16.npz", "same_s_decoder_f32.npz", "same_s_encoder_f32.npz"}) {
            touch(runtime_dir() / "models/mlx" / file);
        }
        for (const char* mode : modes) {
            touch(runtime_dir() / "models/mlx" / (std::string("dit_sm-") + mode + "_f16.npz"));
        }
    }

    // The speech runtime's interpreter and the generation script.
    static void install_pytorch_runtime() {
        touch(tts::speech_runtime_dir() / "speech-runtime" / ".venv/bin/python");
        touch(*hf_creative_script_path());
    }

    // Takes the file list from the model's own spec, so it follows changes there. The id must be
    // one that hf_creative_spec knows, because the result is dereferenced unchecked. The folder is
    // passed separately so that the same files can go under the local root or an external drive.
    static void install_hf_files(const fs::path& folder, std::string_view id) {
        for (const auto file : hf_creative_spec(id)->required_files) {
            touch(folder / file);
        }
    }

    nlohmann::ordered_json catalog() { return ok("get_creative_audio_model_catalog"); }
    // Returns a copy, so the entry outlives the temporary catalogue it was taken from. An id that
    // is not listed gives a null value instead of failing here.
    static nlohmann::ordered_json entry(const nlohmann::ordered_json& catalog,
                                        std::string_view id) {
        for (const auto& model : catalog["models"]) {
            if (model["id"] == id) {
                return model;
            }
        }
        return {};
    }
    // Reads the selection the catalogue reports, which can differ from the id stored in the
    // settings. An empty string means that no entry is selected.
    std::string selected_id() {
        const auto answer = catalog();
        for (const auto& model : answer["models"]) {
            if (model["selected"] == true) {
                return model["id"];
            }
        }
        return "";
    }

    // Built from the base class's settings and events, and ready before the constructor body
    // passes them to the registration calls.
    CreativeAudioServices services_{settings_, events_};
    commands::speech_settings::SpeechSettingsServices speech_{
        settings_, events_, {}, {.settings = &settings_, .events = &events_}};
};

TEST_F(CreativeAudioCatalog, EmptyHomeListsFiveDownloadableModelsWithEveryKeyInOrder) {
    const auto answer = catalog();
    EXPECT_EQ(answer["install_root"], creative_root().string());
    // An ASSERT, because the loop below indexes up to position 4 and a shorter list must stop the
    // test first.
    ASSERT_EQ(answer["models"].size(), 5u);
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        const auto& model = answer["models"][i];
        EXPECT_EQ(model["id"], kIds[i]);
        std::vector<std::string> keys;
        for (const auto& [key, value] : model.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, kDescriptorKeys) << "ordered_json keeps the record's order";
        EXPECT_EQ(model["installed"], false);
        EXPECT_EQ(model["runnable"], false);
        EXPECT_EQ(model["selected"], false);
        EXPECT_EQ(model["active"], false);
        EXPECT_EQ(model["downloadable"], true);
        EXPECT_EQ(model["status_label"], "Download required");
        EXPECT_EQ(model["availability"], "downloadable");
        // Absent values are null and not left out; the key comparison above requires both keys
        // even when they have nothing to say.
        EXPECT_EQ(model["storage_location"], nullptr);
        EXPECT_EQ(model["unavailable_reason"], nullptr);
        EXPECT_EQ(model["source_kind"], "official_source");
    }
    // These positions rely on the order just checked: 0 is stable-audio-3-small-sfx, 2 is
    // musicgen-small and 4 is audioldm2-music.
    EXPECT_EQ(answer["models"][0]["modes"], json({"sfx", "ambience"}));
    EXPECT_EQ(answer["models"][4]["recommended"], false);
    EXPECT_EQ(answer["models"][2]["source_url"], "https://huggingface.co/facebook/musicgen-small");
}

TEST_F(CreativeAudioCatalog, SelectionFollowsRunnableModelsAndKeepsTheStoredChoice) {
    install_pytorch_runtime();
    install_hf_files(creative_root() / "audioldm2-music", "audioldm2-music");
    EXPECT_EQ(selected_id(), "audioldm2-music") << "the only runnable one, though not recommended";
    EXPECT_EQ(entry(catalog(), "audioldm2-music")["active"], true);
    EXPECT_EQ(entry(catalog(), "audioldm2-music")["storage_location"], "local");

    // Stores a choice that has no files yet, so it cannot be honoured for now.
    change([](settings::AppSettings& s) {
        settings::field::selected_creative_audio_model_id(s) = "musicgen-small";
    });
    // Two models can now run: small-music at position 1 of kIds and audioldm2-music at position 4.
    // The lower position wins.
    install_stable_audio3({"music"});
    EXPECT_EQ(selected_id(), "stable-audio-3-small-music") << "first runnable in catalogue order";
    // The fallback is worked out for the answer only. Storing it would lose the user's choice, and
    // the last check of this test could not pass.
    EXPECT_EQ(stored()["selected_creative_audio_model_id"], "musicgen-small")
        << "never written back";
    // The three shared weight files are present, but the sfx entry also needs its own dit file.
    EXPECT_EQ(entry(catalog(), "stable-audio-3-small-sfx")["installed"], false);

    // musicgen-small stands at position 2, behind the runnable small-music, so its selection shows
    // that a runnable stored choice beats catalogue order.
    install_hf_files(creative_root() / "musicgen-small", "musicgen-small");
    EXPECT_EQ(selected_id(), "musicgen-small") << "the stored one once it is runnable";
}

// Adds the requirements one by one: model files, then interpreter, then script. Only the full set
// counts as installed, and taking the interpreter away again undoes it, so the state has to follow
// the disk from one call to the next.
TEST_F(CreativeAudioCatalog, HuggingFaceFilesWithoutTheRuntimeOrScriptAreNotInstalled) {
    install_hf_files(creative_root() / "audioldm2", "audioldm2");
    EXPECT_EQ(entry(catalog(), "audioldm2")["installed"], false) << "no runtime, no script";
    touch(tts::speech_runtime_dir() / "speech-runtime" / ".venv/bin/python");
    EXPECT_EQ(entry(catalog(), "audioldm2")["installed"], false) << "no script";
    touch(*hf_creative_script_path());
    EXPECT_EQ(entry(catalog(), "audioldm2")["installed"], true);
    fs::remove(tts::speech_runtime_dir() / "speech-runtime" / ".venv/bin/python");
    EXPECT_EQ(entry(catalog(), "audioldm2")["installed"], false) << "no interpreter";
}

TEST_F(CreativeAudioCatalog, AModelBeingDownloadedIsInstalledButNotRunnable) {
    install_stable_audio3({"sfx"});
    // Registers the id without starting a download, which is enough to put the entry into its
    // downloading state. The registry is not part of the fixture, so the id has to be unregistered
    // before the test ends.
    ASSERT_TRUE(register_creative_audio_download("stable-audio-3-small-sfx"));
    const auto model = entry(catalog(), "stable-audio-3-small-sfx");
    EXPECT_EQ(model["installed"], true);
    EXPECT_EQ(model["runnable"], false);
    EXPECT_EQ(model["selected"], false);
    EXPECT_EQ(model["status_label"], "Download required");
    EXPECT_EQ(model["availability"], "downloadable");
    EXPECT_EQ(model["storage_location"], "local") << "kept while it downloads again";
    // The refusal has to come before any file is removed, which the next check confirms on the
    // weights.
    refused("delete_creative_audio_model", {{"modelId", "stable-audio-3-small-sfx"}},
            "Stable Audio 3 Small SFX is currently downloading.");
    EXPECT_TRUE(fs::exists(runtime_dir() / "models/mlx/dit_sm-sfx_f16.npz"));
    EXPECT_EQ(ok("get_active_creative_audio_downloads"), json({"stable-audio-3-small-sfx"}));
    unregister_creative_audio_download("stable-audio-3-small-sfx");
    // No file changed in between, so the registration alone had kept the model from being
    // runnable.
    EXPECT_EQ(entry(catalog(), "stable-audio-3-small-sfx")["status_label"], "Ready");
}

TEST_F(CreativeAudioCatalog, AnExternalOnlyModelIsExternalAndSurvivesADelete) {
    const fs::path drive = home_.root() / "volumes" / "Drive" / "models";
    fs::create_directories(drive);
    // Replaces the constructor's roots with a connected external one. The weights are written only
    // under the drive's creative-audio folder, so "external" can come from nowhere else.
    core::store_model_storage_roots({.status = {.enabled = true, .connected = true},
                                     .local_root = models_root(),
                                     .active_root = drive});
    install_pytorch_runtime();
    install_hf_files(drive / "creative-audio" / "musicgen-small", "musicgen-small");
    const auto before = entry(catalog(), "musicgen-small");
    EXPECT_EQ(before["installed"], true);
    EXPECT_EQ(before["storage_location"], "external");

    // The command succeeds although there is no local copy to remove, and it answers with the
    // entry as it stands afterwards, still installed from the drive.
    const auto after = ok("delete_creative_audio_model", {{"modelId", "musicgen-small"}});
    EXPECT_EQ(after["installed"], true) << "only the local folder is removed";
    EXPECT_TRUE(fs::exists(drive / "creative-audio" / "musicgen-small" / "config.json"));
}

// Both entries use the same three weight files, so deleting one may remove only its own dit file.
// Removing t5gemma_f16.npz as well would make the music entry uninstalled. The stored choice names
// the other model, so it stays and no selection event is sent.
TEST_F(CreativeAudioCatalog, DeletingTheSfxEntryKeepsTheSharedWeightsAndTheSelectionOfMusic) {
    install_stable_audio3({"sfx", "music"});
    change([](settings::AppSettings& s) {
        settings::field::selected_creative_audio_model_id(s) = "stable-audio-3-small-music";
    });
    const auto sfx = ok("delete_creative_audio_model", {{"modelId", "stable-audio-3-small-sfx"}});
    EXPECT_EQ(sfx["installed"], false);
    EXPECT_FALSE(fs::exists(runtime_dir() / "models/mlx/dit_sm-sfx_f16.npz"));
    EXPECT_TRUE(fs::exists(runtime_dir() / "models/mlx/t5gemma_f16.npz"));
    EXPECT_EQ(entry(catalog(), "stable-audio-3-small-music")["installed"], true);
    EXPECT_TRUE(events_.payloads("creative-audio-selection-changed").empty());
    EXPECT_EQ(stored()["selected_creative_audio_model_id"], "stable-audio-3-small-music");
}

TEST_F(CreativeAudioCatalog, DeletingTheSelectedModelClearsTheSelection) {
    install_pytorch_runtime();
    install_hf_files(creative_root() / "audioldm2", "audioldm2");
    // Gives the catalogue a second runnable model to fall back on once the selected one is gone.
    install_stable_audio3({"music"});
    ok("set_creative_audio_model_selection", {{"modelId", "audioldm2"}});
    // Drops whatever setting the selection recorded, so the payloads checked below come from the
    // delete alone.
    events_.clear();

    const auto deleted = ok("delete_creative_audio_model", {{"modelId", "audioldm2"}});
    EXPECT_EQ(deleted["installed"], false);
    EXPECT_EQ(deleted["selected"], false);
    EXPECT_FALSE(fs::exists(creative_root() / "audioldm2"));
    // Exactly one event, whose empty string tells listeners that no choice is stored any more.
    EXPECT_EQ(events_.payloads("creative-audio-selection-changed"), std::vector<json>{""});
    // Accepts both a missing key and an explicit null as "no stored choice".
    EXPECT_EQ(stored().contains("selected_creative_audio_model_id")
                  ? stored()["selected_creative_audio_model_id"]
                  : json(nullptr),
              nullptr);
    // The stored choice is empty, yet the catalogue still reports a selection, because it falls
    // back to the first runnable model.
    EXPECT_EQ(selected_id(), "stable-audio-3-small-music");
}

TEST_F(CreativeAudioCatalog, RefusalsChangeNothing) {
    // Ids match exactly: a capital letter or a trailing space makes them unknown, and the error
    // repeats the id untrimmed. The last case uses a known id with nothing on disk, so it gets
    // past the lookup and is refused for not being ready.
    const struct {
        const char* command;
        const char* id;
        const char* error;
    } cases[] = {
        {"delete_creative_audio_model", "Stable-Audio-3-small-sfx",
         "Unknown creative audio model: Stable-Audio-3-small-sfx"},
        {"delete_creative_audio_model", "musicgen-small ",
         "Unknown creative audio model: musicgen-small "},
        {"set_creative_audio_model_selection", "Stable-Audio-3-small-sfx",
         "Unknown creative audio model: Stable-Audio-3-small-sfx"},
        {"set_creative_audio_model_selection", "musicgen-small ",
         "Unknown creative audio model: musicgen-small "},
        {"set_creative_audio_model_selection", "stable-audio-3-small-sfx",
         "Stable Audio 3 Small SFX is not ready yet. Download it before making it active."},
    };
    for (const auto& c : cases) {
        refused(c.command, {{"modelId", c.id}}, c.error);
    }
}

TEST_F(CreativeAudioCatalog, DeletingAModelThatIsNotInstalledChangesNothing) {
    change([](settings::AppSettings& s) {
        settings::field::selected_creative_audio_model_id(s) = "audioldm2";
    });
    // One file of the model alone is a partial folder, which does not count as installed. The
    // delete then leaves it in place and keeps the stored choice, although that choice names this
    // very model; clearing it regardless would show in the settings or as an event.
    touch(creative_root() / "audioldm2" / "model_index.json");
    const auto before = file_text();
    const auto answer = ok("delete_creative_audio_model", {{"modelId", "audioldm2"}});
    EXPECT_EQ(answer["installed"], false);
    EXPECT_TRUE(fs::exists(creative_root() / "audioldm2" / "model_index.json"));
    EXPECT_EQ(file_text(), before);
    EXPECT_TRUE(events_.events().empty());
}

}  // namespace
}  // namespace wim_dax::story_studio::creative_audio
