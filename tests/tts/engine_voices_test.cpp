// Choosing the voice of a request from an engine's list, and telling MLX voice names from the
// ids of built-in models, packs and providers.
#include <gtest/gtest.h>

#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/settings_copy.h"
#include "tts/engine_voices.h"

namespace wim_dax::tts {
namespace {

// Label, engine and flags are the same for each entry, so a choice between two of them can turn
// only on id, locale or place in the list.
VoiceInfo voice(std::string id, std::optional<std::string> locale) {
    return {.id = std::move(id),
            .label = "Voice",
            .locale = std::move(locale),
            .engine = TtsEngineKind::System,
            .installed = true,
            .available = true};
}

// Empties the three optional settings that can name a voice, so that a value a new copy may hold
// cannot decide a case. A case then fills in just the ones it is about.
settings::SettingsCopy no_voice_settings() {
    settings::SettingsCopy copy;
    auto& s = *copy;
    settings::field::selected_tts_voice_id(s).reset();
    settings::field::selected_tts_model_id(s).reset();
    settings::field::tts_default_voice_id(s).reset();
    return copy;
}

TEST(EngineVoices, ChoiceFollowsRequestSettingsLocaleThenFirst) {
    // The order carries meaning: "plain" has no locale and stands first, so it is the answer when
    // nothing matches. "us" stands before "gb", so an exact locale match can be told from the
    // first English voice.
    const std::vector<VoiceInfo> voices = {voice("plain", std::nullopt), voice("us", "en-US"),
                                           voice("gb", "en-GB"), voice("de", "de-DE")};
    const struct {
        std::string_view name;
        std::optional<std::string> selected_voice;
        std::optional<std::string> selected_model;
        std::optional<std::string> default_voice;
        std::optional<std::string> locale;
        std::optional<std::string> request;
        std::string chosen;
    } cases[] = {
        {"the request's voice", "de", {}, {}, "en-GB", "us", "us"},
        {"an unknown request voice falls to the settings", "de", {}, {}, {}, "nope", "de"},
        {"blank setting skipped, the model setting next", "   ", "gb", {}, {}, {}, "gb"},
        {"a space-led setting matches nothing", " de", {}, {}, "en-GB", {}, "gb"},
        {"the old default voice last", {}, {}, "de", {}, {}, "de"},
        {"en-gb before an earlier en-US", {}, {}, {}, "en-gb", {}, "gb"},
        {"en-AU by language", {}, {}, {}, "en-AU", {}, "us"},
        {"fr gives the first voice", {}, {}, {}, "fr", {}, "plain"},
    };
    // "en-gb" picks "gb" although "us" comes earlier, so the whole locale is compared, in any
    // letter case, before the language alone. "en-AU" has no equal in the list and takes the first
    // "en" voice, "us".
    for (const auto& c : cases) {
        auto copy = no_voice_settings();
        auto& s = *copy;
        settings::field::selected_tts_voice_id(s) = c.selected_voice;
        settings::field::selected_tts_model_id(s) = c.selected_model;
        settings::field::tts_default_voice_id(s) = c.default_voice;
        const auto chosen = choose_engine_voice(voices, s, c.locale, c.request);
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(chosen->id, c.chosen) << c.name;
    }
    // With no voices there is nothing to fall back on, so even a request and a locale give none.
    EXPECT_EQ(choose_engine_voice({}, *no_voice_settings(), "en-US", "us"), std::nullopt);
}

// " Default " and "AUTOMATIC" are recognised despite their spaces or capitals, but "__auto__" and
// "kokoro-82m" count only as written, so their upper-case forms are custom voices. An empty id is
// not custom.
TEST(EngineVoices, CustomMlxVoiceIds) {
    const struct {
        std::string_view id;
        bool custom;
    } cases[] = {
        {" Default ", false},
        {"AUTOMATIC", false},
        {"__auto__", false},
        {"", false},
        {"kokoro-82m", false},
        {"mlx_kokoro", false},
        {"kokoro-82m-v1.0", false},
        {"tts-sherpa-zh-cn-melo", false},
        {"qwen3-0.6b-customvoice", false},
        {"system_builtin", false},
        {"tara", true},
        {"mlx-community/Kokoro-82M-bf16", true},
        {"KOKORO-82M", true},
        {"__AUTO__", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_custom_mlx_voice_id(c.id), c.custom) << c.id;
    }
}

}  // namespace
}  // namespace wim_dax::tts
