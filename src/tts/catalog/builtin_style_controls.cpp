/*
 * Describes the sliders and text fields offered for tuning speech, chosen from provider and model
 * names. Small builders fix the id, range and default of a control, and the lists combine them per
 * engine. A model lookup first asks the table of MLX providers and, if that has no answer,
 * searches the joined names for a known family. Provider-wide support is a separate lookup that
 * also states the expressiveness mode.
 */
#include "tts/catalog/builtin_style_controls.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/text/unicode_case.h"
#include "tts/catalog/style_controls.h"

namespace wim_dax::tts::catalog {
namespace {

using models::TtsAdvancedControlDescriptor;
using models::TtsControlGroup;
using Controls = std::vector<TtsAdvancedControlDescriptor>;

constexpr std::string_view kGeneralMlxTempo =
    "Adjusts delivery speed when supported by this MLX model.";
constexpr std::string_view kKokoroTempo = "Adjusts Kokoro delivery speed for this preset.";

TtsAdvancedControlDescriptor min_p_control() {
    // The numbers are minimum, maximum, step and default, in that order, as in the other slider
    // calls here: 0 to 1 in steps of 0.01, starting at 0.05.
    return slider_control(
        "min_p", TtsControlGroup::Sampler, "Min P",
        "Filters very unlikely audio tokens while keeping expressive options open.", 0.0f, 1.0f,
        0.01f, 0.05f);
}

// Chatterbox names its guidance "guidance"; the MLX port names it "cfg_weight".
TtsAdvancedControlDescriptor chatterbox_guidance_control(std::string_view id) {
    return slider_control(id, TtsControlGroup::Guidance, "Guidance",
                          "Controls how strongly Chatterbox follows its conditioning signal.", 0.0f,
                          1.0f, 0.05f, 0.5f);
}

TtsAdvancedControlDescriptor exaggeration_control() {
    return slider_control("exaggeration", TtsControlGroup::Style, "Exaggeration",
                          "Pushes Chatterbox toward a more pronounced style.", 0.25f, 2.0f, 0.05f,
                          0.5f);
}

TtsAdvancedControlDescriptor style_instructions_control() {
    // A control of kind Text takes free wording, so no range, step or default is set.
    return {.id = "style_instructions",
            .group = TtsControlGroup::Steering,
            .label = "Style Instructions",
            .description =
                "Optional sidecar-specific instructions passed through with speech generation.",
            .kind = models::TtsAdvancedControlKind::Text};
}

Controls sampler_set(float top_p) {
    return {temperature_control(0.7f), top_p_control(top_p), top_k_control()};
}

Controls general_mlx_set() {
    return {tempo_control(kGeneralMlxTempo), temperature_control(0.7f),
            repetition_penalty_control(1.2f), top_p_control(0.8f), top_k_control()};
}

bool one_of(std::string_view id, std::initializer_list<std::string_view> ids) {
    return std::ranges::find(ids, id) != ids.end();
}

// The providers of the MLX table that have a list of their own; none for the others.
std::optional<Controls> mlx_provider_controls(std::string_view provider) {
    // These are whole-name comparisons on an id the caller has already lowercased, so the order of
    // the tests does not matter here, unlike in `family_controls`.
    if (provider == "mlx_kokoro") {
        return Controls{tempo_control(kKokoroTempo)};
    }
    if (provider == "mlx_chatterbox") {
        return Controls{
            tempo_control("Adjusts MLX Chatterbox delivery speed when supported by the model."),
            temperature_control(0.7f),
            chatterbox_guidance_control("cfg_weight"),
            exaggeration_control(),
            repetition_penalty_control(1.2f),
            top_p_control(0.95f),
            min_p_control()};
    }
    if (provider == "mlx_ming_omni") {
        return Controls{tempo_control("Adjusts Ming Omni delivery speed."),
                        temperature_control(0.7f), top_p_control(0.8f), top_k_control()};
    }
    if (provider == "mlx_voxcpm") {
        // The id "cfg_weight" is also used for MLX Chatterbox, where it runs from 0 to 1 with a
        // default of 0.5. Here it runs from 0 to 5 and starts at 2, so a value must be judged by
        // the range of its own descriptor and not by the id.
        return Controls{slider_control("cfg_weight", TtsControlGroup::Guidance, "Guidance",
                                       "Controls VoxCPM2 conditioning strength.", 0.0f, 5.0f, 0.1f,
                                       2.0f)};
    }
    if (one_of(provider,
               {"mlx_zonos2", "mlx_qwen3tts", "mlx_indextts", "mlx_omnivoice", "mlx_fish_audio",
                "mlx_higgs_audio", "mlx_irodori_tts", "mlx_longcat_audiodit"})) {
        return general_mlx_set();
    }
    if (one_of(provider, {"mlx_dia", "mlx_spark", "mlx_orpheus", "mlx_moss_tts", "mlx_vibevoice",
                          "mlx_voxtral_tts"})) {
        return sampler_set(0.8f);
    }
    if (one_of(provider, {"mlx_soprano", "mlx_melotts", "mlx_pocket_tts", "mlx_lfm_audio"})) {
        return Controls{temperature_control(0.7f)};
    }
    // An empty list is an answer: the provider is known and has no controls. Returning none
    // instead would send the lookup on to `family_controls`, which could pick up controls from a
    // family name in the model id.
    if (one_of(provider, {"mlx_bark", "mlx_kugel"})) {
        return Controls{};
    }
    return std::nullopt;
}

// The two parameters are what separates the variants: the multilingual model passes 2.0 and 1.0,
// the plain one 1.2 and 0.95.
Controls chatterbox_set(float repetition_penalty, float top_p) {
    return {chatterbox_guidance_control("guidance"),
            temperature_control(0.8f),
            exaggeration_control(),
            repetition_penalty_control(repetition_penalty),
            top_p_control(top_p),
            min_p_control()};
}

// Families are found as substrings and the first hit wins, so the order of the tests is part of
// the result. A name that contains another must be tested before it.
Controls family_controls(std::string_view joined) {
    const auto has = [joined](std::string_view part) {
        return joined.find(part) != std::string_view::npos;
    };
    if (has("kokoro")) {
        return {tempo_control(kKokoroTempo)};
    }
    // The turbo and multilingual names both contain "chatterbox", so they have to come before the
    // plain test; after it they would never be reached. Turbo gets no guidance, exaggeration or
    // Min P.
    if (has("chatterbox-turbo")) {
        // Top K is spelled out because the shared control ends at 100 with a default of 50. This
        // one reaches 1000 and starts there, at the loosest cap the slider allows.
        return {temperature_control(0.8f), repetition_penalty_control(1.2f), top_p_control(0.95f),
                slider_control("top_k", TtsControlGroup::Sampler, "Top K",
                               "Caps how many candidate speech tokens can be sampled.", 1.0f,
                               1000.0f, 1.0f, 1000.0f)};
    }
    if (has("chatterbox-multilingual")) {
        return chatterbox_set(2.0f, 1.0f);
    }
    if (has("chatterbox")) {
        return chatterbox_set(1.2f, 0.95f);
    }
    if (has("xtts") || has("coqui")) {
        return {tempo_control("Adjusts XTTS delivery speed."), temperature_control(0.65f),
                repetition_penalty_control(2.0f), top_p_control(0.8f), top_k_control()};
    }
    if (has("supertonic")) {
        // Uses the usual tempo id but a narrower range, 0.7 to 2.0 with a default of 1.05, where
        // `tempo_control` allows 0.5 and starts at 1.0.
        return {slider_control("tempo_rate", TtsControlGroup::Tempo, "Tempo",
                               "Adjusts Supertonic speech speed.", 0.7f, 2.0f, 0.05f, 1.05f, "x"),
                slider_control("quality_steps", TtsControlGroup::Sampler, "Quality Steps",
                               "Sets Supertonic denoising steps; higher can improve quality at "
                               "the cost of latency.",
                               1.0f, 12.0f, 1.0f, 5.0f)};
    }
    if (has("openvoice")) {
        return {tempo_control("Speeds OpenVoice up or down for a tighter delivery fit."),
                slider_control("sdp_ratio", TtsControlGroup::Style, "SDP Ratio",
                               "Balances deterministic and stochastic duration prediction.", 0.0f,
                               1.0f, 0.05f, 0.2f),
                slider_control("noise_scale", TtsControlGroup::Sampler, "Noise Scale",
                               "Controls base voice acoustic variation before tone conversion.",
                               0.0f, 1.0f, 0.05f, 0.6f),
                slider_control("noise_scale_w", TtsControlGroup::Sampler, "Duration Noise",
                               "Controls stochastic duration variation in the base voice.", 0.0f,
                               1.0f, 0.05f, 0.8f),
                slider_control("tau", TtsControlGroup::Style, "Tone Blend",
                               "Adjusts tone-color conversion strength for cloned voices.", 0.0f,
                               1.0f, 0.05f, 0.3f)};
    }
    // An unknown family gets no controls, which is a normal result and not an error.
    return {};
}

}  // namespace

TtsAdvancedControlDescriptor tempo_control(std::string_view description) {
    return slider_control("tempo_rate", TtsControlGroup::Tempo, "Tempo", description, 0.5f, 2.0f,
                          0.05f, 1.0f, "x");
}

// The id is "randomness" although the label says Temperature. Code that looks a control up or
// stores its value by id has to use the id.
TtsAdvancedControlDescriptor temperature_control(float default_value) {
    return slider_control("randomness", TtsControlGroup::Sampler, "Temperature",
                          "Controls sampling variation during audio generation.", 0.0f, 1.0f, 0.05f,
                          default_value);
}

TtsAdvancedControlDescriptor repetition_penalty_control(float default_value) {
    return slider_control("repetition_penalty", TtsControlGroup::Guidance, "Repetition Penalty",
                          "Discourages repeated words or token loops in longer reads.", 1.0f, 3.0f,
                          0.1f, default_value);
}

TtsAdvancedControlDescriptor top_p_control(float default_value) {
    return slider_control("top_p", TtsControlGroup::Sampler, "Top P",
                          "Keeps sampling inside the most likely token mass.", 0.5f, 1.0f, 0.05f,
                          default_value);
}

TtsAdvancedControlDescriptor top_k_control() {
    return slider_control("top_k", TtsControlGroup::Sampler, "Top K",
                          "Caps how many candidate audio tokens can be sampled.", 1.0f, 100.0f,
                          1.0f, 50.0f);
}

// The id is not lowercased here, in contrast to `builtin_model_style_controls`, so "Vibevoice"
// would fall through to the last line and get no controls.
models::TtsDeliverySupport provider_delivery_support(std::string_view provider_id) {
    using models::TtsExpressivenessMode;
    if (provider_id == "sherpa_pack") {
        return {TtsExpressivenessMode::Unsupported,
                {tempo_control("Adjusts Sherpa VITS length scale for faster or slower delivery.")}};
    }
    if (provider_id == "system_builtin") {
        return {TtsExpressivenessMode::Unsupported,
                {tempo_control("Adjusts the operating system voice speaking rate.")}};
    }
    if (provider_id == "vibevoice") {
        return {TtsExpressivenessMode::Unsupported,
                {slider_control("cfg_weight", TtsControlGroup::Guidance, "Guidance",
                                "Controls VibeVoice classifier-free guidance strength.", 0.0f, 5.0f,
                                0.1f, 1.3f)}};
    }
    if (provider_id == "local_sidecar_api") {
        // The mode is set to Native by hand here; it is not derived from the list, which has a
        // tempo slider and a free text field.
        return {TtsExpressivenessMode::Native,
                {tempo_control("Sends a speed hint to compatible local speech APIs."),
                 style_instructions_control()}};
    }
    return {TtsExpressivenessMode::Unsupported, {}};
}

std::vector<TtsAdvancedControlDescriptor> builtin_model_style_controls(std::string_view provider_id,
                                                                       std::string_view model_id) {
    const std::string provider = text::to_lower_ascii(provider_id);
    if (auto controls = mlx_provider_controls(provider)) {
        // Without the move, returning the optional's content would copy the whole vector, since
        // `*controls` is an lvalue.
        return std::move(*controls);
    }
    // A family may be named in either id, so both are searched as one text. The space keeps a name
    // from forming across the join: provider "chatterbox" with model "turbo" gives "chatterbox
    // turbo", which misses the turbo test and gets the plain Chatterbox set.
    return family_controls(provider + " " + text::to_lower_ascii(model_id));
}

}  // namespace wim_dax::tts::catalog
