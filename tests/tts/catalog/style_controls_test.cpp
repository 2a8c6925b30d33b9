// Style controls read from the runtime, converted for the tuning panel, and the built-in tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/json_text_source.h"
#include "tts/catalog/builtin_style_controls.h"
#include "tts/catalog/style_controls.h"

namespace wim_dax::tts::catalog {
namespace {

using models::TtsAdvancedControlDescriptor;
using models::TtsAdvancedControlKind;
using models::TtsControlGroup;
using models::TtsExpressivenessMode;

// Parses the text as a list of runtime controls and leaves the result unopened, so that tests can
// check refused input as well.
json::ReadResult<std::vector<RuntimeStyleControl>> read(std::string_view text) {
    json::JsonTextSource source(text);
    return read_runtime_style_controls(source);
}

// Reads and converts in one go. A refused list is reported by EXPECT, since ASSERT cannot be used
// in a function that returns a value. The empty list returned after that keeps the caller from
// reading a result that is not there.
std::vector<TtsAdvancedControlDescriptor> converted(std::string_view text) {
    auto controls = read(text);
    EXPECT_TRUE(controls) << text << ": " << controls.error();
    return controls ? runtime_style_control_to_descriptor(*controls)
                    : std::vector<TtsAdvancedControlDescriptor>{};
}

std::vector<std::string> ids(const std::vector<TtsAdvancedControlDescriptor>& controls) {
    std::vector<std::string> names;
    for (const auto& control : controls) {
        names.push_back(control.id);
    }
    return names;
}

// Throws when the control has no default or holds one that is not a float, so the calling test
// fails instead of comparing a made-up number.
float default_of(const TtsAdvancedControlDescriptor& control) {
    return std::get<float>(control.default_value.value().value);
}

// Kinds are compared without outer blanks and without case, so " Slider " and "TEXT" are known.
// "dial" and the empty kind lose only their own control, which leaves "a" and "c" of the four.
TEST(StyleControls, KindsConvertAndUnknownKindsDropOnlyTheirControl) {
    const auto controls = converted(
        R"([{"id":"a","label":"A","kind":" Slider "},{"id":"b","label":"B","kind":"dial"},)"
        R"({"id":"c","label":"C","kind":"TEXT"},{"id":"d","label":"D","kind":""}])");
    ASSERT_EQ(ids(controls), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(controls[0].kind, TtsAdvancedControlKind::Slider);
    EXPECT_EQ(controls[1].kind, TtsAdvancedControlKind::Text);
    EXPECT_TRUE(converted("[]").empty());
    // A list in which nothing is known converts to an empty list and is still not an error.
    EXPECT_TRUE(converted(R"([{"id":"x","label":"X","kind":"knob"}])").empty());
}

// A group that is present decides, even against the id: "top_k" with the group "Tempo" becomes
// Tempo. An empty group counts as present and gives Style, while null counts as absent and lets
// the id decide. Ids without a known group fall back to Style.
TEST(StyleControls, GroupsComeFromTheGroupElseTheId) {
    const struct {
        const char* control;
        TtsControlGroup group;
    } cases[] = {
        {R"("id":"top_k")", TtsControlGroup::Sampler},
        {R"("id":"exaggeration")", TtsControlGroup::Style},
        {R"("id":"style_instructions")", TtsControlGroup::Steering},
        {R"("id":"unknown_id")", TtsControlGroup::Style},
        {R"("id":"top_k","group":"Tempo")", TtsControlGroup::Tempo},
        {R"("id":"top_k","group":"tau")", TtsControlGroup::Guidance},
        {R"("id":"top_k","group":"")", TtsControlGroup::Style},
        {R"("id":" Speed ","group":null)", TtsControlGroup::Tempo},
    };
    for (const auto& c : cases) {
        // Each case supplies only the part of the object that differs. It goes after the label and
        // the kind, so it must not repeat those keys.
        const auto controls =
            converted(std::string(R"([{"label":"L","kind":"slider",)") + c.control + "}]");
        ASSERT_EQ(controls.size(), 1u) << c.control;
        EXPECT_EQ(controls[0].group, c.group) << c.control;
    }
    // The id is copied as it came, blanks and capitals included.
    EXPECT_EQ(converted(R"([{"id":" Speed ","label":" L ","kind":"slider"}])")[0].id, " Speed ");
}

// The first control uses the key "default" and the third "default_value", and both fill the same
// field. Null has the same effect as a missing key: no step, no options and no default.
TEST(StyleControls, ValuesDefaultsAndOptions) {
    const auto controls = converted(
        R"([{"id":"a","label":"A","kind":"select","min":0.1,"max":2,"step":null,"unit":"x",)"
        R"("description":"help","default":0.5,"options":[{"label":"One","value":"1"}]},)"
        R"({"id":"b","label":"B","kind":"toggle","options":null,"default_value":null},)"
        R"({"id":"c","label":"C","kind":"slider","default_value":-3}])");
    ASSERT_EQ(controls.size(), 3u);
    // The numbers are kept as float, so they are compared with float literals. 0.1 as a double
    // would not equal the stored value.
    EXPECT_EQ(controls[0].min, 0.1f);
    EXPECT_EQ(controls[0].max, 2.0f);
    EXPECT_EQ(controls[0].step, std::nullopt);
    EXPECT_EQ(controls[0].unit, "x");
    EXPECT_EQ(controls[0].description, "help");
    EXPECT_EQ(default_of(controls[0]), 0.5f);
    // The descriptor's option holds the value first and the label second, the other way round from
    // the JSON text above.
    EXPECT_EQ(controls[0].options, (std::vector<models::TtsAdvancedControlOption>{{"1", "One"}}));
    EXPECT_TRUE(controls[1].options.empty());
    EXPECT_EQ(controls[1].default_value, std::nullopt);
    EXPECT_EQ(controls[1].description, std::nullopt);
    EXPECT_EQ(default_of(controls[2]), -3.0f);
}

// Unlike an unknown kind, a control of the wrong shape makes the whole read fail.
TEST(StyleControls, MalformedControlsRefuseTheList) {
    const char* refused[] = {
        R"([{"id":"a","label":"A","kind":"slider","default":1,"default_value":1}])",
        R"([{"id":"a","label":"A","kind":"slider","default_value":"1"}])",
        R"([{"id":"a","label":"A","kind":"slider","min":"0"}])",
        R"([{"id":"a","label":"A"}])",
        R"([{"id":"a","id":"b","label":"A","kind":"slider"}])",
        R"([{"id":"a","label":"A","kind":"select","options":[{"value":"1"}]}])",
        R"([{"id":null,"label":"A","kind":"slider"}])",
        R"(null)",
    };
    for (const auto* text : refused) {
        EXPECT_FALSE(read(text)) << text;
    }
}

std::vector<TtsAdvancedControlDescriptor> builtin(std::string_view provider,
                                                  std::string_view model) {
    return builtin_model_style_controls(provider, model);
}

// The provider is looked at first, and the model matters only where a provider has several
// families. The ids are compared in order, because the order is part of the result.
TEST(StyleControls, BuiltInListsByProviderThenByFamily) {
    using Ids = std::vector<std::string>;
    const struct {
        const char* provider;
        const char* model;
        Ids ids;
    } cases[] = {
        {"mlx_chatterbox",
         "chatterbox",
         {"tempo_rate", "randomness", "cfg_weight", "exaggeration", "repetition_penalty", "top_p",
          "min_p"}},
        {"chatterbox", "chatterbox-turbo", {"randomness", "repetition_penalty", "top_p", "top_k"}},
        {"chatterbox",
         "chatterbox",
         {"guidance", "randomness", "exaggeration", "repetition_penalty", "top_p", "min_p"}},
        {"mlx_bark", "kokoro-bark", {}},
        {"MLX_Kokoro", "anything", {"tempo_rate"}},
        {"mlx_csm", "csm-1b", {}},
        {"mlx_voxcpm", "voxcpm2-4bit", {"cfg_weight"}},
        {"mlx_dia", "dia-1.6b", {"randomness", "top_p", "top_k"}},
        {"mlx_soprano", "soprano-80m-4bit", {"randomness"}},
        {"mlx_qwen3tts", "x", {"tempo_rate", "randomness", "repetition_penalty", "top_p", "top_k"}},
        {"kokoro", "chatterbox-turbo", {"tempo_rate"}},
        {"openvoice",
         "openvoice",
         {"tempo_rate", "sdp_ratio", "noise_scale", "noise_scale_w", "tau"}},
        {"coqui", "xtts-v2", {"tempo_rate", "randomness", "repetition_penalty", "top_p", "top_k"}},
        {"supertonic", "supertonic-3", {"tempo_rate", "quality_steps"}},
        {"lfm_audio_gguf", "lfm2-5-audio-1-5b-q4-0", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(builtin(c.provider, c.model)), c.ids) << c.provider << " " << c.model;
    }
}

TEST(StyleControls, BuiltInDefaultsAndRanges) {
    const auto turbo = builtin("chatterbox", "chatterbox-turbo");
    // The index follows the order checked in the test above. For the turbo model 0 is "randomness"
    // and 3 is "top_k".
    EXPECT_EQ(default_of(turbo[0]), 0.8f);
    EXPECT_EQ(turbo[3].max, 1000.0f);
    EXPECT_EQ(turbo[3].description, "Caps how many candidate speech tokens can be sampled.");
    const auto multilingual = builtin("chatterbox", "chatterbox-multilingual");
    // Moving a control in the built-in list would make these two checks read a different one.
    EXPECT_EQ(default_of(multilingual[3]), 2.0f);  // repetition penalty
    EXPECT_EQ(default_of(multilingual[4]), 1.0f);  // top p
    EXPECT_EQ(default_of(builtin("coqui", "xtts-v2")[1]), 0.65f);
    const auto supertonic = builtin("supertonic", "supertonic-3");
    // The four numbers are the minimum, maximum, step and default, in that order. The default of
    // 1.05 is thus slightly above normal speed, within 0.7 to 2.0.
    EXPECT_EQ(supertonic[0],
              slider_control("tempo_rate", TtsControlGroup::Tempo, "Tempo",
                             "Adjusts Supertonic speech speed.", 0.7f, 2.0f, 0.05f, 1.05f, "x"));
    EXPECT_EQ(supertonic[1].label, "Quality Steps");
    const auto kokoro = builtin("MLX_Kokoro", "x");
    // Here the descriptor is written out field by field instead of through slider_control, so a
    // helper that mixed up its arguments would be noticed.
    EXPECT_EQ(kokoro[0], (TtsAdvancedControlDescriptor{
                             .id = "tempo_rate",
                             .group = TtsControlGroup::Tempo,
                             .label = "Tempo",
                             .description = "Adjusts Kokoro delivery speed for this preset.",
                             .kind = TtsAdvancedControlKind::Slider,
                             .min = 0.5f,
                             .max = 2.0f,
                             .step = 0.05f,
                             .unit = "x",
                             .default_value = settings::TtsStyleControlValue{1.0f}}));
    // The id of this control is "cfg_weight", while the label shown for it is "Guidance".
    EXPECT_EQ(builtin("mlx_chatterbox", "x")[2].label, "Guidance");
}

// Covers what holds for a provider without naming a model. Of the providers checked here only the
// local sidecar has native expressiveness.
TEST(StyleControls, ProviderDeliverySupport) {
    const auto sidecar = provider_delivery_support("local_sidecar_api");
    EXPECT_EQ(sidecar.expressiveness_mode, TtsExpressivenessMode::Native);
    ASSERT_EQ(ids(sidecar.advanced_controls),
              (std::vector<std::string>{"tempo_rate", "style_instructions"}));
    // A text control carries no range, step, unit or default. The comparison covers the whole
    // descriptor, so setting any of them would fail it.
    EXPECT_EQ(sidecar.advanced_controls[1],
              (TtsAdvancedControlDescriptor{
                  .id = "style_instructions",
                  .group = TtsControlGroup::Steering,
                  .label = "Style Instructions",
                  .description = "Optional sidecar-specific instructions passed through with "
                                 "speech generation.",
                  .kind = TtsAdvancedControlKind::Text}));
    // "Local_Sidecar_API" gets neither controls nor native mode, so this lookup does distinguish
    // case, unlike the built-in lists with "MLX_Kokoro".
    const struct {
        const char* provider;
        std::vector<std::string> ids;
    } cases[] = {
        {"sherpa_pack", {"tempo_rate"}}, {"system_builtin", {"tempo_rate"}},
        {"vibevoice", {"cfg_weight"}},   {"Local_Sidecar_API", {}},
        {"lfm_audio_gguf", {}},
    };
    for (const auto& c : cases) {
        const auto support = provider_delivery_support(c.provider);
        EXPECT_EQ(support.expressiveness_mode, TtsExpressivenessMode::Unsupported) << c.provider;
        EXPECT_EQ(ids(support.advanced_controls), c.ids) << c.provider;
    }
    // "vibevoice" has a single control, so its guidance weight is at index 0.
    EXPECT_EQ(default_of(provider_delivery_support("vibevoice").advanced_controls[0]), 1.3f);
    EXPECT_EQ(provider_delivery_support("system_builtin").advanced_controls[0].description,
              "Adjusts the operating system voice speaking rate.");
}

}  // namespace
}  // namespace wim_dax::tts::catalog
