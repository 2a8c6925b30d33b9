// The speech settings after a model's files are gone.
#include "tts/preset_cleanup.h"

#include <gtest/gtest.h>

#include "core/secrets/loopback_token.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

using settings::TtsEnginePreference;
using settings::TtsVoicePreset;

// Checks what remove_presets_for_deleted_model leaves in the stored settings when a deleted
// model's id may appear in the saved voice presets or in the current selection. Each test edits a
// copy of the settings, writes it back with store, makes the call and compares a copy read
// afterwards. The service keeps its store file in a temporary home and reports to an event
// recorder, so the count of settings-changed events tells whether the cleanup saved anything. The
// helper below builds presets of one provider, and an empty voice argument becomes no voice at
// all.
TtsVoicePreset preset(std::string id, std::string model, std::string voice = "") {
    return {.id = std::move(id),
            .label = "Preset",
            .provider_id = "kokoro",
            .model_id = std::move(model),
            .voice_id = voice.empty() ? std::nullopt : std::optional(voice)};
}

class PresetCleanup : public ::testing::Test {
protected:
    settings::SettingsCopy stored() { return settings::read_copy(service_); }
    // Clears the recorder after writing, so the events a test counts come from the cleanup and not
    // from its own setup.
    void store(const settings::SettingsCopy& s) {
        settings::write_copy(service_, s);
        events_.clear();
    }

    test::TempHome home_;
    test::EventRecorder events_;
    std::shared_ptr<secrets::MemorySecretStore> keyring_ =
        std::make_shared<secrets::MemorySecretStore>();
    core::LoopbackToken token_{*keyring_};
    // Must stay the last member: it takes the home's path, the keyring and pointers to the token
    // and the recorder, and being declared last it is built after them and destroyed before them.
    settings::SettingsService service_{{
        .store_path =
            [this] {
                return std::expected<std::filesystem::path, std::string>(home_.root() /
                                                                         "settings_store.json");
            },
        .secrets = keyring_,
        .loopback_token = &token_,
        .events = &events_,
    }};
};

TEST_F(PresetCleanup, AnUnusedModelChangesNothing) {
    auto s = stored();
    settings::field::tts_voice_presets(*s) = {preset("a", "Kokoro")};
    settings::field::selected_tts_model_id(*s) = "other";
    store(s);
    remove_presets_for_deleted_model(service_, "kokoro");
    EXPECT_EQ(events_.count("settings-changed"), 0u) << "ids are compared exactly";
    EXPECT_EQ(settings::field::tts_voice_presets(*stored()).size(), 1u);
}

TEST_F(PresetCleanup, TheActivePresetGoesAndTheNextOneTakesOver) {
    test::LogCapture logs;
    auto s = stored();
    // The removed preset sits in the middle, which tells a fall back to the first remaining preset
    // from a step to the following one. With b gone, a and c keep their order, a becomes active,
    // and its model m1 and voice v1 are copied into the selection.
    settings::field::tts_voice_presets(*s) = {preset("a", "m1", "v1"), preset("b", "gone"),
                                              preset("c", "m3")};
    settings::field::tts_active_preset_id(*s) = "b";
    store(s);
    remove_presets_for_deleted_model(service_, "gone");
    const auto after = stored();
    ASSERT_EQ(settings::field::tts_voice_presets(*after).size(), 2u);
    EXPECT_EQ(settings::field::tts_voice_presets(*after)[1].id, "c");
    EXPECT_EQ(settings::field::tts_active_preset_id(*after), "a");
    EXPECT_EQ(settings::field::selected_tts_model_id(*after), "m1");
    EXPECT_EQ(settings::field::selected_tts_voice_id(*after), "v1");
    // The list, the active id and the selection all change, yet they are saved together as one
    // event.
    EXPECT_EQ(events_.count("settings-changed"), 1u);
    EXPECT_EQ(
        logs.count(log::Level::Info,
                   "Removed 1 saved TTS voice preset(s) that referenced deleted model 'gone'"),
        1u);
}

TEST_F(PresetCleanup, NothingUsableLeftFallsBackToTheSystemVoice) {
    auto s = stored();
    settings::field::tts_voice_presets(*s) = {preset("a", "gone"), preset("b", "gone")};
    settings::field::tts_active_preset_id(*s) = "a";
    // The provider, model, profile, default voice and engine get values that differ from the
    // expected ones, so the checks below cannot pass merely because a field was never touched.
    settings::field::selected_tts_provider_id(*s) = "kokoro";
    settings::field::selected_tts_model_id(*s) = "gone";
    settings::field::selected_tts_profile_id(*s) = "profile";
    settings::field::tts_default_voice_id(*s) = "v";
    settings::field::tts_engine_preference(*s) = TtsEnginePreference::Sidecar;
    store(s);
    remove_presets_for_deleted_model(service_, "gone");
    const auto after = stored();
    EXPECT_TRUE(settings::field::tts_voice_presets(*after).empty());
    EXPECT_EQ(settings::field::selected_tts_provider_id(*after), "system_builtin");
    EXPECT_EQ(settings::field::selected_tts_model_id(*after), "system-default");
    EXPECT_EQ(settings::field::selected_tts_voice_id(*after), std::nullopt);
    EXPECT_EQ(settings::field::selected_tts_profile_id(*after), std::nullopt);
    EXPECT_EQ(settings::field::tts_default_voice_id(*after), std::nullopt);
    EXPECT_EQ(settings::field::tts_engine_preference(*after), TtsEnginePreference::System);
}

// No preset names the deleted model here, only the selection does. The list therefore keeps both
// entries, and the new selection follows the active preset b (m2) rather than the first in the
// list (m1).
TEST_F(PresetCleanup, ASelectedModelWithoutPresetsIsReplacedByTheActivePreset) {
    auto s = stored();
    settings::field::tts_voice_presets(*s) = {preset("a", "m1"), preset("b", "m2")};
    settings::field::tts_active_preset_id(*s) = "b";
    settings::field::selected_tts_model_id(*s) = "gone";
    store(s);
    remove_presets_for_deleted_model(service_, "gone");
    const auto after = stored();
    EXPECT_EQ(settings::field::tts_voice_presets(*after).size(), 2u);
    EXPECT_EQ(settings::field::selected_tts_model_id(*after), "m2");
    EXPECT_EQ(events_.count("settings-changed"), 1u);
}

}  // namespace
}  // namespace wim_dax::tts
