#include <cmath>

#include <gtest/gtest.h>

#include "read_helpers.h"
#include "settings/settings_writer.h"
#include "settings/voice_presets.h"

namespace wim_dax::settings {
namespace {

using test::expect_errors;
using test::read_ok;

TEST(VoiceTuning, EmptyFormsReadAsTheDefaults) {
    const TtsVoiceTuningSettings defaults;
    for (const char* json : {"{}", "[]"}) {
        const auto tuning = read_ok<TtsVoiceTuningSettings>(json);
        EXPECT_EQ(tuning, defaults) << json;
    }
    EXPECT_EQ(defaults.tempo_rate, 1.0f);
    EXPECT_EQ(defaults.randomness, 0.7f);
    EXPECT_EQ(defaults.repetition_penalty, 1.2f);
}

TEST(VoiceTuning, EachValueTakesItsFirstSetSource) {
    const struct {
        const char* json;
        float tempo;
        float randomness;
        float guidance;
    } cases[] = {
        {R"({"rate":1.4})", 1.4f, 0.7f, 0.5f},
        {R"({"tempo_rate":1.1,"rate":1.4})", 1.1f, 0.7f, 0.5f},
        {R"({"tempo_rate":null,"rate":1.4})", 1.4f, 0.7f, 0.5f},
        {R"({"speed":1.5})", 1.0f, 0.7f, 0.5f},
        {R"({"advanced_overrides":{"speed":{"kind":"number","value":1.3}}})", 1.3f, 0.7f, 0.5f},
        {R"({"advanced_overrides":{"speed":{"kind":"text","value":"1.3"}}})", 1.0f, 0.7f, 0.5f},
        {R"({"advanced_overrides":{"temperature":{"kind":"text","value":"hot"}}})", 1.0f, 0.7f,
         0.5f},
        {R"({"advanced_overrides":{"temperature":{"kind":"number","value":0.9}}})", 1.0f, 0.9f,
         0.5f},
        {R"({"randomness":0.2,"advanced_overrides":{"temperature":{"kind":"number","value":0.9}}})",
         1.0f, 0.2f, 0.5f},
        {R"({"advanced_overrides":{"cfg_weight":{"kind":"number","value":0.3}}})", 1.0f, 0.7f,
         0.3f},
        {R"({"guidance":0.6,"advanced_overrides":{"cfg_weight":{"kind":"number","value":0.3}}})",
         1.0f, 0.7f, 0.6f},
        {R"({"tempo_rate":10,"stability":-1})", 10.0f, 0.7f, 0.5f},
    };
    for (const auto& c : cases) {
        const auto tuning = read_ok<TtsVoiceTuningSettings>(c.json);
        EXPECT_EQ(tuning.tempo_rate, c.tempo) << c.json;
        EXPECT_EQ(tuning.randomness, c.randomness) << c.json;
        EXPECT_EQ(tuning.guidance, c.guidance) << c.json;
    }
}

TEST(VoiceTuning, OverrideSourcesStayAndRateIsNeverWritten) {
    const auto tuning = read_ok<TtsVoiceTuningSettings>(
        R"({"rate":1.4,"advanced_overrides":{"speed":{"kind":"number","value":1.3}}})");
    const std::string text = to_json_text(tuning);
    EXPECT_EQ(text.find("\"rate\""), std::string::npos);
    EXPECT_EQ(text, R"({"tempo_rate":1.4,"expressiveness":0.5,"exaggeration":0.5,"randomness":0.7,)"
                    R"("guidance":0.5,"stability":0.5,"repetition_penalty":1.2,)"
                    R"("style_instructions":null,)"
                    R"("advanced_overrides":{"speed":{"kind":"number","value":1.3}}})");
    EXPECT_EQ(to_json_value(tuning)["randomness"].get<double>(), 0.699999988079071);
}

TEST(VoiceTuning, StyleInstructionsAreTrimmedAfterTheSourceIsChosen) {
    const struct {
        const char* json;
        std::optional<std::string> expected;
    } cases[] = {
        {R"({"style_instructions":"  calm \n"})", "calm"},
        {R"({"style_instructions":"   "})", std::nullopt},
        {R"({"style_instructions":"","advanced_overrides":{"style_instructions":)"
         R"({"kind":"text","value":"warm"}}})",
         std::nullopt},
        {R"({"advanced_overrides":{"style_instructions":{"kind":"text","value":" warm "}}})",
         "warm"},
        {"{\"style_instructions\":\"\xE3\x80\x80quiet\xC2\xA0\"}", "quiet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_ok<TtsVoiceTuningSettings>(c.json).style_instructions, c.expected) << c.json;
    }
}

TEST(VoiceTuning, ReadErrors) {
    expect_errors<TtsVoiceTuningSettings>({
        {R"(null)", "invalid type: null, expected struct TtsVoiceTuningSettingsCompat"},
        {R"({"tempo_rate":"2"})", R"(invalid type: string "2", expected f32)"},
        {R"({"advanced_overrides":null})", "invalid type: null, expected a map"},
        {R"({"style_instructions":5})", "invalid type: integer `5`, expected a string"},
        {R"([1,1,1,1,1,1,1,null,null,{},5])",
         "invalid length 11, expected fewer elements in array"},
        {R"([2])", ""},
    });
    EXPECT_EQ(read_ok<TtsVoiceTuningSettings>(R"([2])").tempo_rate, 2.0f);
}

TEST(StyleControlValue, Forms) {
    expect_errors<TtsStyleControlValue>({
        {R"({"kind":"number","value":2})", ""},
        {R"({"value":2,"kind":"number"})", ""},
        {R"({"value":"2","kind":"number"})", R"(invalid type: string "2", expected f32)"},
        {R"({"kind":"Number","value":2})",
         "unknown variant `Number`, expected one of `number`, `boolean`, `text`"},
        {R"({"kind":"text","value":"x","note":[1]})", ""},
        {R"({"kind":{"text":null},"value":"x"})", ""},
        {R"({"kind":{"text":1},"value":"x"})", "invalid type: integer `1`, expected unit"},
        {R"({"kind":{},"value":"x"})", "invalid value: map, expected map with a single key"},
        {R"({"kind":5,"value":"x"})", "invalid type: integer `5`, expected string or map"},
        {R"({"value":1})", "missing field `kind`"},
        {R"({"kind":"boolean"})", "missing field `value`"},
        {R"({"kind":"boolean","value":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"kind":"text","value":true})", "invalid type: boolean `true`, expected a string"},
        {R"(["boolean",true])", ""},
        {R"(["boolean",true,1])", "invalid length 3, expected fewer elements in array"},
        {R"([])", "invalid length 0, expected adjacently tagged enum TtsStyleControlValue"},
        {R"(["text"])", "invalid length 1, expected adjacently tagged enum TtsStyleControlValue"},
        {R"([1,true])", "invalid type: integer `1`, expected variant identifier"},
        {R"("text")",
         R"(invalid type: string "text", expected adjacently tagged enum TtsStyleControlValue)"},
    });
    EXPECT_EQ(read_ok<TtsStyleControlValue>(R"({"value":2,"kind":"number"})").value,
              (TtsStyleControlValue{2.0f}.value));
    EXPECT_EQ(read_ok<TtsStyleControlValue>(R"(["boolean",true])").kind(),
              TtsStyleControlValue::Kind::Boolean);
    EXPECT_EQ(read_ok<TtsStyleControlValue>(R"({"kind":{"text":null},"value":" x "})").value,
              (TtsStyleControlValue{std::string(" x ")}.value));
}

TEST(VoiceTuning, NormalizeClampsIntoRangeForTheProvider) {
    const struct {
        const char* provider;
        TtsVoiceTuningSettings in;
        TtsVoiceTuningSettings out;
        bool changed;
    } cases[] = {
        {"sys", {.tempo_rate = 3.0f}, {.tempo_rate = 2.0f}, true},
        {"sys", {.exaggeration = 1.5f}, {.exaggeration = 1.0f}, true},
        {"local_chatterbox", {.exaggeration = 1.5f}, {.exaggeration = 1.5f}, false},
        {"local_chatterbox", {.exaggeration = 2.5f}, {.exaggeration = 2.0f}, true},
        {"sys", {.repetition_penalty = 0.5f}, {.repetition_penalty = 1.0f}, true},
        {"sys",
         {.stability = -0.1f, .style_instructions = " x "},
         {.stability = 0.0f, .style_instructions = "x"},
         true},
        {"sys", {.style_instructions = "  "}, {.style_instructions = std::nullopt}, true},
        // Within the epsilon of the range: kept as stored, no change.
        {"sys",
         {.randomness = std::nextafter(1.0f, 2.0f)},
         {.randomness = std::nextafter(1.0f, 2.0f)},
         false},
        {"sys", {}, {}, false},
    };
    for (const auto& c : cases) {
        TtsVoiceTuningSettings tuning = c.in;
        EXPECT_EQ(tuning.normalize(c.provider), c.changed) << c.provider;
        EXPECT_EQ(tuning, c.out) << c.provider;
    }
}

}  // namespace
}  // namespace wim_dax::settings
