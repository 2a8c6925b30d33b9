// The speech settings after a model's files are gone.
#include "tts/preset_cleanup.h"

#include <gtest/gtest.h>

#include "core/secrets/loopback_token.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/app_settings.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::tts {
namespace {

using settings::TtsEnginePreference;
using settings::TtsVoicePreset;

TtsVoicePreset preset(std::string id, std::string model, std::string voice = "") {
    return {.id = std::move(id),
            .label = "Preset",
            .provider_id = "kokoro",
            .model_id = std::move(model),
            .voice_id = voice.empty() ? std::nullopt : std::optional(voice)};
}

class PresetCleanup : public ::testing::Test {
protected:
    settings::AppSettings stored() { return service_.get_settings(); }
    void store(settings::AppSettings s) {
        service_.write_settings(std::move(s));
        events_.clear();
    }

    test::TempHome home_;
    test::EventRecorder events_;
    std::shared_ptr<secrets::MemorySecretStore> keyring_ =
        std::make_shared<secrets::MemorySecretStore>();
    core::LoopbackToken token_{*keyring_};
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
    s.tts_voice_presets = {preset("a", "Kokoro")};
    s.selected_tts_model_id = "other";
    store(s);
    remove_presets_for_deleted_model(service_, "kokoro");
    EXPECT_EQ(events_.count("settings-changed"), 0u) << "ids are compared exactly";
    EXPECT_EQ(stored().tts_voice_presets.size(), 1u);
}

TEST_F(PresetCleanup, TheActivePresetGoesAndTheNextOneTakesOver) {
    test::LogCapture logs;
    auto s = stored();
    s.tts_voice_presets = {preset("a", "m1", "v1"), preset("b", "gone"), preset("c", "m3")};
    s.tts_active_preset_id = "b";
    store(s);
    remove_presets_for_deleted_model(service_, "gone");
    const auto after = stored();
    ASSERT_EQ(after.tts_voice_presets.size(), 2u);
    EXPECT_EQ(after.tts_voice_presets[1].id, "c");
    EXPECT_EQ(after.tts_active_preset_id, "a");
    EXPECT_EQ(after.selected_tts_model_id, "m1");
    EXPECT_EQ(after.selected_tts_voice_id, "v1");
    EXPECT_EQ(events_.count("settings-changed"), 1u);
    EXPECT_EQ(
        logs.count(log::Level::Info,
                   "Removed 1 saved TTS voice preset(s) that referenced deleted model 'gone'"),
        1u);
}

TEST_F(PresetCleanup, NothingUsableLeftFallsBackToTheSystemVoice) {
    auto s = stored();
    s.tts_voice_presets = {preset("a", "gone"), preset("b", "gone")};
    s.tts_active_preset_id = "a";
    s.selected_tts_provider_id = "kokoro";
    s.selected_tts_model_id = "gone";
    s.selected_tts_profile_id = "profile";
    s.tts_default_voice_id = "v";
    s.tts_engine_preference = TtsEnginePreference::Sidecar;
    store(s);
    remove_presets_for_deleted_model(service_, "gone");
    const auto after = stored();
    EXPECT_TRUE(after.tts_voice_presets.empty());
    EXPECT_EQ(after.selected_tts_provider_id, "system_builtin");
    EXPECT_EQ(after.selected_tts_model_id, "system-default");
    EXPECT_EQ(after.selected_tts_voice_id, std::nullopt);
    EXPECT_EQ(after.selected_tts_profile_id, std::nullopt);
    EXPECT_EQ(after.tts_default_voice_id, std::nullopt);
    EXPECT_EQ(after.tts_engine_preference, TtsEnginePreference::System);
}

TEST_F(PresetCleanup, ASelectedModelWithoutPresetsIsReplacedByTheActivePreset) {
    auto s = stored();
    s.tts_voice_presets = {preset("a", "m1"), preset("b", "m2")};
    s.tts_active_preset_id = "b";
    s.selected_tts_model_id = "gone";
    store(s);
    remove_presets_for_deleted_model(service_, "gone");
    const auto after = stored();
    EXPECT_EQ(after.tts_voice_presets.size(), 2u);
    EXPECT_EQ(after.selected_tts_model_id, "m2");
    EXPECT_EQ(events_.count("settings-changed"), 1u);
}

}  // namespace
}  // namespace wim_dax::tts
