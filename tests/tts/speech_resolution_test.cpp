// The provider, model and engine in force, the preset of a request, the tuning's ranges and
// stored form, and the model usage guards.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "settings/field/local_privacy_mode.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"
#include "support/temp_home.h"
#include "tts/speech_resolution.h"

namespace wim_dax::tts {
namespace {

// Checks which preset, provider, model and engine a speech request ends up with, and the values
// and messages that depend on them. Most resolution tests start from speech_settings, which clears
// earlier choices, and then fill in the few fields under test. The expected results show the order
// of precedence: what the request brings, then the active preset, then the selected fields, then
// the engine preference or a built-in fallback. The engine also depends on the runtime address in
// the environment when privacy mode is on.
settings::TtsVoicePreset preset(std::string id, std::string provider = "kokoro",
                                std::string model = "kokoro-82m-v1.0") {
    return {.id = std::move(id),
            .label = "Preset",
            .provider_id = std::move(provider),
            .model_id = std::move(model)};
}

// Clears the preset, provider, model and voice choices, so that a default value cannot decide a
// test. The returned copy owns the settings: callers keep it in a variable for as long as they use
// the reference taken from it.
settings::SettingsCopy speech_settings() {
    settings::SettingsCopy copy;
    auto& s = *copy;
    settings::field::tts_voice_presets(s).clear();
    settings::field::tts_active_preset_id(s).reset();
    settings::field::selected_tts_provider_id(s).clear();
    settings::field::selected_tts_model_id(s).reset();
    settings::field::selected_tts_voice_id(s).reset();
    settings::field::tts_default_voice_id(s).reset();
    return copy;
}

TEST(SpeechResolution, RequestPresetByItsOwnIdTheActiveIdOrTheFirst) {
    // An id that matches no preset is passed over, not reported: X falls through to the active B,
    // and with no request id the unknown active Z falls through to the first, A. With no presets
    // at all, even a named one gives nothing.
    const struct {
        std::optional<std::string> request_id;
        std::optional<std::string> active;
        bool presets;
        std::optional<std::string> chosen;
    } cases[] = {
        {"A", "B", true, "A"},           {"X", "B", true, "B"},
        {std::nullopt, "Z", true, "A"},  {std::nullopt, std::nullopt, true, "A"},
        {"A", "B", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto copy = speech_settings();
        auto& s = *copy;
        if (c.presets) {
            settings::field::tts_voice_presets(s) = {preset("A"), preset("B")};
        }
        settings::field::tts_active_preset_id(s) = c.active;
        const auto chosen = resolve_request_preset(s, {.text = "x", .preset_id = c.request_id});
        // Maps the preset to its id and leaves an absent one absent, so both outcomes compare with
        // the same optional.
        EXPECT_EQ(chosen.transform([](const auto& p) { return p.id; }), c.chosen)
            << c.request_id.value_or("-") << " / " << c.active.value_or("-");
    }
    auto copy = speech_settings();
    auto& s = *copy;
    settings::field::tts_voice_presets(s) = {preset("A")};
    const auto inline_preset = preset("mcp-inline-voice");
    // A preset carried by the request wins even though its id field names a stored one, and it
    // need not be stored itself.
    EXPECT_EQ(resolve_request_preset(s, {.text = "x", .preset_id = "A", .preset = inline_preset}),
              inline_preset);
}

TEST(SpeechResolution, ProviderModelAndEngineInForce) {
    {
        auto copy = speech_settings();
        auto& s = *copy;
        // The active preset's provider and model are blank, not empty. They must count as missing,
        // or the spaces would hide the provider selected below.
        settings::field::tts_voice_presets(s) = {preset("B", "  ", "  ")};
        settings::field::tts_active_preset_id(s) = "B";
        settings::field::selected_tts_provider_id(s) = "sherpa_pack";
        EXPECT_EQ(effective_tts_provider_id(s), "sherpa_pack");
        EXPECT_EQ(resolve_tts_engine(s), TtsEngineKind::SherpaOnnx);
    }
    {
        auto copy = speech_settings();
        auto& s = *copy;
        // With no preset and no selected provider, the preference alone supplies the provider, its
        // default model and the engine.
        settings::field::tts_engine_preference(s) = settings::TtsEnginePreference::Sidecar;
        EXPECT_EQ(effective_tts_provider_id(s), "local_sidecar_api");
        EXPECT_EQ(effective_tts_model_id(s), "local-sidecar-default");
        EXPECT_EQ(resolve_tts_engine(s), TtsEngineKind::Sidecar);
    }
    {
        auto copy = speech_settings();
        auto& s = *copy;
        settings::field::selected_tts_model_id(s) = "";
        settings::field::selected_tts_voice_id(s) = "voice";
        // An empty model that is set still counts as a choice, so the selected voice is not used
        // in its place. Just an unset model moves on to the voice, and then to the built-in name.
        EXPECT_EQ(effective_tts_model_id(s), "");
        settings::field::selected_tts_model_id(s).reset();
        EXPECT_EQ(effective_tts_model_id(s), "voice");
        settings::field::selected_tts_voice_id(s).reset();
        EXPECT_EQ(effective_tts_model_id(s), "system-default");
        settings::field::selected_tts_provider_id(s) = "kokoro";
        // The built-in name belongs to the system provider. Another provider with neither model
        // nor voice selected gets no model at all.
        EXPECT_EQ(effective_tts_model_id(s), std::nullopt);
    }
    // Names are matched with their letter case, so MLX_KOKORO is not the MLX provider and goes to
    // the sidecar, as kokoro does.
    const struct {
        std::string provider;
        TtsEngineKind engine;
    } engines[] = {
        {"system_builtin", TtsEngineKind::System}, {"mlx_kokoro", TtsEngineKind::MlxNative},
        {"MLX_KOKORO", TtsEngineKind::Sidecar},    {"qwen3_native", TtsEngineKind::Qwen3Native},
        {"kokoro", TtsEngineKind::Sidecar},
    };
    for (const auto& c : engines) {
        auto copy = speech_settings();
        auto& s = *copy;
        settings::field::selected_tts_provider_id(s) = c.provider;
        EXPECT_EQ(resolve_tts_engine(s), c.engine) << c.provider;
    }
}

TEST(SpeechResolution, PrivacyModeKeepsTheRuntimeOnThisMachine) {
    test::TempHome home;
    auto copy = speech_settings();
    auto& s = *copy;
    settings::field::selected_tts_provider_id(s) = "kokoro";
    settings::field::local_privacy_mode(s) = true;
    // No address has been set here, and the default one is on this machine, so privacy mode lets
    // it pass.
    EXPECT_EQ(resolve_tts_engine(s), TtsEngineKind::Sidecar);
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", "http://speech.example.org:8008/v1/audio/speech");
    // The settings are unchanged since the last call, so the address is read from the environment
    // at each resolution.
    EXPECT_EQ(resolve_tts_engine(s).error(),
              "Local privacy mode requires a localhost TTS sidecar URL.");
    settings::field::local_privacy_mode(s) = false;
    // The remote address is still set; turning the mode off is enough to accept it again.
    EXPECT_EQ(resolve_tts_engine(s), TtsEngineKind::Sidecar);
}

TEST(SpeechResolution, TuningRangesFollowTheProvider) {
    settings::TtsVoiceTuningSettings tuning;
    tuning.exaggeration = 1.8f;
    // The result tells whether a value was changed. This first call must leave 1.8 alone, so that
    // the same object can show the narrower range of the next provider.
    EXPECT_FALSE(tuning.normalize("mlx_chatterbox"));
    EXPECT_FLOAT_EQ(tuning.exaggeration, 1.8f);
    EXPECT_TRUE(tuning.normalize("kokoro"));
    EXPECT_FLOAT_EQ(tuning.exaggeration, 1.0f);

    settings::TtsVoiceTuningSettings small;
    // A value this close to zero is neither corrected nor reported. The exact comparison below
    // would notice even a replacement by 0.
    small.randomness = -0.0000001f;
    EXPECT_FALSE(small.normalize("kokoro"));
    EXPECT_EQ(small.randomness, -0.0000001f);
    small.tempo_rate = 0.49f;
    // The tiny randomness did not count as a change before, so the reported change comes from the
    // tempo, raised from 0.49 to 0.5.
    EXPECT_TRUE(small.normalize("kokoro"));
    EXPECT_FLOAT_EQ(small.tempo_rate, 0.5f);
}

TEST(SpeechResolution, TuningJsonCarriesOverridesAndNullForNaN) {
    settings::TtsVoiceTuningSettings tuning;
    // JSON has no way to write NaN. The null is expected in the value itself, before it is turned
    // into text.
    tuning.guidance = std::numeric_limits<float>::quiet_NaN();
    tuning.style_instructions = "calm";
    // One override of each type. Each is stored with its kind beside the value, and 0.25 is exact
    // in binary, so float and double compare equal.
    tuning.advanced_overrides = {{"b", {true}}, {"n", {0.25f}}, {"t", {std::string("soft")}}};
    const auto value = tuning_to_json(tuning);
    EXPECT_TRUE(value.at("guidance").is_null());
    EXPECT_EQ(value.at("tempo_rate"), 1.0);
    EXPECT_EQ(value.at("style_instructions"), "calm");
    EXPECT_EQ(value.at("advanced_overrides"),
              (nlohmann::json{{"b", {{"kind", "boolean"}, {"value", true}}},
                              {"n", {{"kind", "number"}, {"value", 0.25}}},
                              {"t", {{"kind", "text"}, {"value", "soft"}}}}));
    tuning.style_instructions.reset();
    // An unset text keeps its key with a null value; at() would throw if the key were left out.
    EXPECT_TRUE(tuning_to_json(tuning).at("style_instructions").is_null());
}

TEST(SpeechResolution, TargetDescriptionsAndLanguageParts) {
    // The provider is trimmed, both for the sentence and to decide whether it is blank, while the
    // model is quoted as given, spaces included.
    EXPECT_EQ(describe_speech_target(" kokoro ", "kokoro-82m-v1.0"),
              "Speech runtime 'kokoro' with model 'kokoro-82m-v1.0'");
    EXPECT_EQ(describe_speech_target("kokoro", std::nullopt), "Speech runtime 'kokoro'");
    EXPECT_EQ(describe_speech_target("  ", " m "), "Speech model ' m '");
    EXPECT_EQ(describe_speech_target("", std::nullopt), "The selected speech runtime");
    EXPECT_EQ(locale_language_part("EN_gb"), "en");
    EXPECT_EQ(locale_language_part("pt-BR"), "pt");
    EXPECT_EQ(primary_language_code("De-AT"), "de");
    // A code with nothing before the dash counts as no language, and both cases fall back to
    // English.
    EXPECT_EQ(primary_language_code("-US"), "en");
    EXPECT_EQ(primary_language_code(std::nullopt), "en");
}

}  // namespace
}  // namespace wim_dax::tts
