/*
 * Tests the steps that bring a loaded settings record into a consistent state: filling blanks,
 * merging built-in providers and prompts, moving plaintext keys into a secret store and deriving
 * dependent selections. The steps change the record in place, and the tests check their boolean
 * result, which tells whether anything changed. They are expected to settle, so that a second run
 * over their own output reports no change. Local privacy and the loopback check behind it are
 * tested apart from that sequence.
 */
#include "settings/settings_normalization.h"

#include <gtest/gtest.h>

#include "platform/secrets/memory_secret_store.h"
#include "settings/app_settings.h"
#include "support/log_capture.h"

namespace wim_dax::settings {
namespace {

// The steps run in sequence because later ones use what earlier ones wrote: sync_llm_selection
// copies the refinement provider, which migrate_post_process_providers may just have moved from
// openai to ollama.
bool run_all(AppSettings& s, secrets::SecretStore& store) {
    std::map<std::string, std::string> unmigrated;
    bool changed = normalize_translation_settings(s);
    // The |= operator evaluates its right side even when changed is already true. With a
    // short-circuiting || the later steps would be skipped after the first change.
    changed |= migrate_post_process_providers(s);
    changed |= sync_llm_selection(s);
    changed |= ensure_default_tts_presets(s);
    changed |= migrate_legacy_api_keys(s, store, unmigrated);
    return changed;
}

// Setting the one flag has to settle the mode, the target language and the route together, and the
// flag itself must survive.
TEST(SettingsNormalization, NormalisedRecordsPassASecondRunUnchanged) {
    secrets::MemorySecretStore store;
    AppSettings s = default_settings();
    s.translate_to_english = true;
    EXPECT_TRUE(run_all(s, store));
    EXPECT_EQ(s.translation_output_mode, TranslationOutputMode::Translated);
    EXPECT_EQ(s.translation_target_language, "en");
    EXPECT_EQ(s.translation_route_preference, TranslationRoutePreference::WhisperEnglish);
    EXPECT_TRUE(s.translate_to_english);
    const AppSettings once = s;
    // Both the result and the record are compared, since a step could alter the record yet report
    // no change, or the reverse.
    EXPECT_FALSE(run_all(s, store));
    EXPECT_EQ(s, once);
}

// The stored model survives only in the row where ollama is the translation provider and the mode
// is not Source. Another provider, or ollama with nothing to translate, empties the entry.
TEST(SettingsNormalization, OllamaTranslationModelIsResetUnlessOllamaTranslates) {
    const struct {
        const char* provider;
        TranslationOutputMode mode;
        const char* kept;
    } cases[] = {
        {"apple_intelligence", TranslationOutputMode::Translated, ""},
        {"ollama", TranslationOutputMode::Source, ""},
        {"ollama", TranslationOutputMode::Bilingual, "qwen2.5:0.5b"},
    };
    for (const auto& c : cases) {
        AppSettings s = default_settings();
        s.translation_provider_id = c.provider;
        s.translation_output_mode = c.mode;
        s.translation_model_ids["ollama"] = "qwen2.5:0.5b";
        normalize_translation_settings(s);
        EXPECT_EQ(s.translation_model_ids["ollama"], c.kept) << c.provider;
        // The repeated call must not fill the emptied entry again, or the record would count as
        // changed on each load.
        EXPECT_FALSE(normalize_translation_settings(s)) << "stays on later loads";
    }
}

// Blank includes text of spaces alone. An empty model for a known provider gets that provider's
// default, missing providers are added, and an entry under an unknown id such as mine is neither
// changed nor dropped.
TEST(SettingsNormalization, TranslationBlanksAndModelsAreFilledIn) {
    AppSettings s = default_settings();
    s.translation_target_language = "  ";
    s.translation_provider_id = "";
    s.translation_model_ids = {{"groq", ""}, {"mine", "x"}};
    EXPECT_TRUE(normalize_translation_settings(s));
    EXPECT_EQ(s.translation_target_language, "en");
    EXPECT_EQ(s.translation_provider_id, "ollama");
    EXPECT_EQ(s.translation_model_ids.at("groq"), "llama-3.1-8b-instant");
    EXPECT_EQ(s.translation_model_ids.at("mine"), "x");
    EXPECT_EQ(s.translation_model_ids.size(), default_post_process_providers().size() + 1)
        << "every provider and the caller's own";
}

// A version below the current 6 replaces the whole prompt list, the user's prompts included, and
// resets the selection. Once the version is 6, the same user prompt is kept on the next call.
TEST(SettingsNormalization, OldPromptPolicyGivesTheBuiltInPrompts) {
    AppSettings s = default_settings();
    s.post_process_prompt_policy_version = 5;
    s.post_process_prompts = {{"mine", "Mine", "do it"}};
    s.post_process_selected_prompt_id = "mine";
    EXPECT_TRUE(migrate_post_process_providers(s));
    EXPECT_EQ(s.post_process_prompts, default_post_process_prompts());
    EXPECT_EQ(s.post_process_selected_prompt_id, "default_improve_transcriptions_v2");
    EXPECT_EQ(s.post_process_prompt_policy_version, 6u);

    s.post_process_prompts.push_back({"mine", "Mine", "do it"});
    // This id matches no prompt in the list, so the selection falls back to the built-in one,
    // while the list stays at two: one built-in and the user's own.
    s.post_process_selected_prompt_id = "gone";
    migrate_post_process_providers(s);
    EXPECT_EQ(s.post_process_prompts.size(), 2u) << "current policy keeps user prompts";
    EXPECT_EQ(s.post_process_selected_prompt_id, "default_improve_transcriptions_v2");
}

// Stored values and built-in values win in different fields: the structured output flag of groq is
// set back to the built-in one, while the base URL the user gave openai is kept.
TEST(SettingsNormalization, BuiltInProvidersAreMergedIntoTheStoredList) {
    AppSettings s = default_settings();
    s.post_process_provider_id = "apple_intelligence";
    for (auto& provider : s.post_process_providers) {
        if (provider.id == "groq") {
            provider.supports_structured_output = true;
        }
        if (provider.id == "openai") {
            provider.base_url = "https://proxy.example/v1";
        }
    }
    // The provider is removed from the list, the models and the key status, so the migration has
    // to restore all three and not just the list entry.
    std::erase_if(s.post_process_providers, [](const auto& p) { return p.id == "custom"; });
    s.post_process_models.erase("custom");
    s.post_process_api_key_status.erase("custom");
    s.post_process_providers.push_back({"mine", "Mine", "http://10.0.0.2/v1"});

    // The capture has to exist before the migration runs, or the message would not be counted. A
    // count of 1 also shows that the flag is corrected and logged a single time.
    test::LogCapture logs;
    EXPECT_TRUE(migrate_post_process_providers(s));
    EXPECT_EQ(logs.count(log::Level::Debug,
                         "Updating supports_structured_output for provider 'groq' from true to "
                         "false"),
              1u);
    const auto& providers = s.post_process_providers;
    EXPECT_EQ(providers.back().id, "custom") << "appended at the end, after the user's own";
    EXPECT_EQ(providers[providers.size() - 2].id, "mine");
    EXPECT_EQ(providers[0].base_url, "https://proxy.example/v1");
    EXPECT_EQ(s.post_process_models.at("custom"), "");
    EXPECT_FALSE(s.post_process_api_key_status.at("custom"));
}

// openai counts as configured when its key status is true or a plaintext key holds more than
// blanks; either one is enough to keep it. The key of two spaces therefore still leads to ollama.
TEST(SettingsNormalization, UnconfiguredOpenAiMovesToOllamaAndKeepsRefinementAsItWas) {
    const struct {
        bool status;
        std::optional<std::string> plaintext;
        const char* provider;
    } cases[] = {
        {false, std::nullopt, "ollama"},
        {false, "  ", "ollama"},
        {true, std::nullopt, "openai"},
        {false, "sk-1", "openai"},
    };
    for (const auto& c : cases) {
        // Both states are tried because the change of provider must neither switch refinement on
        // nor off.
        for (const bool enabled : {false, true}) {
            AppSettings s = default_settings();
            s.post_process_provider_id = "openai";
            s.post_process_enabled = enabled;
            s.post_process_api_key_status["openai"] = c.status;
            if (c.plaintext) {
                s.post_process_api_keys["openai"] = *c.plaintext;
            }
            migrate_post_process_providers(s);
            EXPECT_EQ(s.post_process_provider_id, c.provider);
            EXPECT_EQ(s.post_process_enabled, enabled) << c.provider;
        }
    }
}

TEST(SettingsNormalization, LocalPrivacyKeepsRefinementOnLocalProviders) {
    // Builds a record in privacy mode that starts on openai, a remote provider, so that a switch
    // to a local one is visible. The list is taken by value and moved into the record.
    const auto only = [](std::vector<PostProcessProvider> providers) {
        AppSettings s = default_settings();
        s.local_privacy_mode = true;
        s.post_process_provider_id = "openai";
        s.post_process_providers = std::move(providers);
        return s;
    };
    const PostProcessProvider openai{"openai", "OpenAI", "https://api.openai.com/v1"};
    {
        AppSettings s = only(default_post_process_providers());
        EXPECT_TRUE(enforce_local_privacy_providers(s));
        EXPECT_EQ(s.post_process_provider_id, "ollama") << "not the system model, which cannot run";
    }
    {
        // The first two alternatives are passed over in list order: the system model, and an
        // ollama entry whose URL leads to another host. An id alone does not make a provider
        // local.
        AppSettings s =
            only({openai,
                  {"apple_intelligence", "Apple Intelligence", "apple-intelligence://local"},
                  {"ollama", "Ollama", "https://ollama.example.com/v1"},
                  {"wim_dax_local", "Wim Dax Local", "wim-dax-local://llama.cpp"}});
        EXPECT_TRUE(enforce_local_privacy_providers(s));
        EXPECT_EQ(s.post_process_provider_id, "wim_dax_local") << "an Ollama elsewhere is remote";
    }
    {
        // A custom provider qualifies through its localhost URL, although its id says nothing
        // about where it runs.
        AppSettings s = only({openai, {"custom", "Custom", "http://localhost:11434/v1"}});
        EXPECT_TRUE(enforce_local_privacy_providers(s));
        EXPECT_EQ(s.post_process_provider_id, "custom");
    }
    {
        // An address on the local network is not loopback, so no entry qualifies. The provider id
        // then stays on openai, and the change reported is that refinement was switched off.
        AppSettings s = only({openai, {"custom", "Custom", "http://192.168.1.5:11434/v1"}});
        s.post_process_enabled = true;
        EXPECT_TRUE(enforce_local_privacy_providers(s));
        EXPECT_EQ(s.post_process_provider_id, "openai");
        EXPECT_FALSE(s.post_process_enabled) << "no local provider: refinement is off";
    }
    {
        // With privacy mode off the remote provider is left in place and no change is reported.
        AppSettings s = only(default_post_process_providers());
        s.local_privacy_mode = false;
        EXPECT_FALSE(enforce_local_privacy_providers(s));
    }
    {
        // The rule covers translation as well: groq is replaced there independently of the
        // refinement provider.
        AppSettings s = only(default_post_process_providers());
        s.translation_provider_id = "groq";
        s.translation_output_mode = TranslationOutputMode::Translated;
        enforce_local_privacy_providers(s);
        EXPECT_EQ(s.translation_provider_id, "ollama");
    }
}

TEST(SettingsNormalization, LoopbackUrls) {
    const struct {
        const char* url;
        bool loopback;
    } cases[] = {
        {"http://localhost:11434/v1", true},     {"https://LOCALHOST/v1", true},
        {"http://127.0.0.1/v1", true},           {"http://127.45.6.7:8080", true},
        {"http://[::1]:8080/v1", true},          {" http://127.0.0.1/ ", true},
        {"http://user@localhost/v1", false},     {"http://192.168.1.5/v1", false},
        {"http://u:p@127.0.0.1/v1", false},      {"http://0.0.0.0:8080/", false},
        {"http://128.0.0.1/v1", false},          {"http://127.0.0.1.evil.com/v1", false},
        {"http://localhost.evil.com/v1", false}, {"ftp://localhost/", false},
        {"apple-intelligence://local", false},   {"http://[::ffff:127.0.0.1]:80/", false},
        {"http://127.0.0.256/", false},          {"localhost:1234", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_loopback_base_url(c.url), c.loopback) << c.url;
    }
}

// Values out of range go back to the default and are not clamped: a rate of 3.0 becomes 1.0, and a
// volume of 1.5 becomes 0.85.
TEST(SettingsNormalization, SpeechRateAndVolumeOutOfRangeReturnToDefaults) {
    AppSettings s = default_settings();
    s.tts_rate = 3.0f;
    s.tts_volume = 1.5f;
    s.translation_output_mode = TranslationOutputMode::Bilingual;
    EXPECT_TRUE(ensure_default_tts_presets(s));
    EXPECT_EQ(s.tts_volume, 0.85f);
    // Follows from the bilingual output mode set above, not from the speech values.
    EXPECT_EQ(s.tts_readback_text_mode, TtsReadbackTextMode::TranslatedBlock);
    // Stops the test before the element accesses below if no preset was made.
    ASSERT_EQ(s.tts_voice_presets.size(), 1u);
    EXPECT_EQ(s.tts_voice_presets[0].id, "tts-preset-default");
    EXPECT_EQ(s.tts_voice_presets[0].tuning.tempo_rate, 1.0f) << "the rate was reset first";
    EXPECT_EQ(s.tts_rate, 1.0f);
}

// The default voice id is the source of the whole preset. Trimmed once, en-amy becomes its voice,
// model and label, and the preset is then made active and copied back into the selected voice and
// model.
TEST(SettingsNormalization, DefaultPresetFollowsTheSpeechSelection) {
    AppSettings s = default_settings();
    s.selected_tts_provider_id = "sherpa_pack";
    s.tts_default_voice_id = " en-amy ";
    s.tts_rate = 1.5f;
    EXPECT_TRUE(ensure_default_tts_presets(s));
    const auto& preset = s.tts_voice_presets.at(0);
    EXPECT_EQ(preset.provider_id, "sherpa_pack");
    EXPECT_EQ(preset.model_id, "en-amy") << "the model is the voice, trimmed with it";
    EXPECT_EQ(preset.voice_id, "en-amy");
    EXPECT_EQ(preset.label, "en-amy");
    EXPECT_EQ(preset.tuning.tempo_rate, 1.5f);
    EXPECT_EQ(s.tts_active_preset_id, "tts-preset-default");
    EXPECT_EQ(s.selected_tts_voice_id, "en-amy");
    EXPECT_EQ(s.selected_tts_model_id, "en-amy");
}

// A snapshot name, or a profile that is present even as an empty string, goes before the voice.
// After a blank voice, system_builtin gets its fixed label, other providers show the model, and a
// blank model leaves the generic text. The snapshot is trimmed, but voice and model are shown as
// stored, so " v " keeps its spaces.
TEST(SettingsNormalization, PresetLabels) {
    const struct {
        const char* provider;
        const char* model;
        std::optional<std::string> voice, profile, snapshot;
        const char* label;
    } cases[] = {
        {"kokoro", "m", "v", std::nullopt, " Amy ", "Amy"},
        {"kokoro", "m", "v", "", std::nullopt, "Cloned Voice"},
        {"kokoro", "m", " v ", std::nullopt, std::nullopt, " v "},
        {"system_builtin", "m", std::nullopt, std::nullopt, std::nullopt, "System Voice"},
        {"kokoro", " m ", "  ", std::nullopt, "", " m "},
        {"kokoro", "  ", std::nullopt, std::nullopt, std::nullopt, "Voice Preset"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tts_preset_label(c.provider, c.model, c.voice, c.profile, c.snapshot), c.label);
    }
    AppSettings s = default_settings();
    // The blank provider is filled in as system_builtin, yet the label is not System Voice,
    // because the profile prof-1 takes precedence.
    s.tts_voice_presets = {{"p", "", "", "", std::nullopt, "prof-1"}};
    ensure_default_tts_presets(s);
    EXPECT_EQ(s.tts_voice_presets[0].label, "Cloned Voice");
    EXPECT_EQ(s.tts_voice_presets[0].provider_id, "system_builtin");
    EXPECT_EQ(s.tts_voice_presets[0].model_id, "system-default");
}

// A map holding nothing but blank keys is no reason to migrate: the call reports no change and
// both entries stay.
TEST(SettingsNormalization, LegacyKeysAreTrimmedAndBlankMapsLeftAlone) {
    secrets::MemorySecretStore store;
    std::map<std::string, std::string> unmigrated;
    AppSettings blank = default_settings();
    blank.post_process_api_keys = {{"openai", " "}, {"groq", ""}};
    EXPECT_FALSE(migrate_legacy_api_keys(blank, store, unmigrated));
    EXPECT_EQ(blank.post_process_api_keys.size(), 2u);

    AppSettings s = default_settings();
    s.post_process_api_keys = {{"openai", "  sk-1\n"}, {"groq", "gsk"}};
    // A key already in the store wins over the plaintext one: gsk is dropped, and the status of
    // groq still becomes true. Entries are named post_process_provider: followed by the provider
    // id.
    ASSERT_TRUE(store.set("post_process_provider:groq", "already-stored"));
    EXPECT_TRUE(migrate_legacy_api_keys(s, store, unmigrated));
    EXPECT_EQ(store.get("post_process_provider:openai").value(), "sk-1");
    EXPECT_EQ(store.get("post_process_provider:groq").value(), "already-stored");
    EXPECT_TRUE(s.post_process_api_keys.empty());
    EXPECT_TRUE(s.post_process_api_key_status.at("openai"));
    EXPECT_TRUE(s.post_process_api_key_status.at("groq"));
    EXPECT_TRUE(unmigrated.empty());
}

// The refinement provider overrides the stored LLM selection, and selected_model feeds the
// speech-to-text one. The test sets no model for groq, so the expected id is the one groq has by
// default.
TEST(SettingsNormalization, LlmSelectionFollowsTheRefinementProvider) {
    AppSettings s = default_settings();
    s.selected_model = "base";
    s.post_process_provider_id = "groq";
    s.selected_llm_provider_id = "openai";
    EXPECT_TRUE(sync_llm_selection(s));
    EXPECT_EQ(s.selected_stt_model_id, "base");
    EXPECT_EQ(s.selected_llm_provider_id, "groq");
    EXPECT_EQ(s.selected_llm_model_id, "llama-3.1-8b-instant");
}

}  // namespace
}  // namespace wim_dax::settings
