/*
 * Turns a JSON list of style controls into typed records, and those records into the descriptors
 * that the catalogue lists. Reading goes from the list to one control and down to its options, and
 * the first failure ends the whole read with that error. Conversion is a separate pass without an
 * error path: it matches kind and group names regardless of ASCII case and surrounding blanks,
 * leaves out a control whose kind has no match, and narrows numbers from double to float. A
 * further builder makes slider descriptors straight from values given in code, with no JSON
 * involved.
 */
#include "tts/catalog/style_controls.h"

#include <array>
#include <utility>

#include "models/json_reading.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::tts::catalog {
namespace {

using json::JsonSource;
using json::ReadResult;
using models::TtsAdvancedControlKind;
using models::TtsControlGroup;

// Null counts as not given, so it reads like an absent key.
template <typename Reader>
auto nullable(Reader reader) {
    // The reader is captured by value, so the returned lambda doesn't depend on this call's
    // parameter. read_control keeps two such lambdas and uses each for several keys.
    return [reader](JsonSource& source) { return models::read_json_nullable(source, reader); };
}

// The keys may come in any order, so both fields are gathered in optionals and checked for
// completeness only after the object has ended.
ReadResult<RuntimeStyleControlOption> read_option(JsonSource& source) {
    std::optional<std::string> value;
    std::optional<std::string> label;
    auto read = models::read_json_object(
        source, "struct RuntimeStyleControlOption", [&](const std::string& key) {
            if (key == "value") {
                return models::read_json_field_once(source, key, value, models::read_json_string);
            }
            if (key == "label") {
                return models::read_json_field_once(source, key, label, models::read_json_string);
            }
            // An unknown key is tolerated, but its value still has to be consumed before the
            // object reader can go on to the next key.
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (auto complete = models::require_json_fields(
            source, {{value.has_value(), "value"}, {label.has_value(), "label"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    // The check above guarantees that both optionals hold a value, so it has to stay ahead of
    // these dereferences.
    return RuntimeStyleControlOption{std::move(*value), std::move(*label)};
}

ReadResult<std::vector<RuntimeStyleControlOption>> read_options(JsonSource& source) {
    return models::read_json_list(source, read_option);
}

ReadResult<RuntimeStyleControl> read_control(JsonSource& source) {
    std::optional<std::string> id;
    // The two layers keep two facts apart: the outer optional says that the key was seen, the
    // inner one whether its value was other than null. With a single layer, "group": null followed
    // by "group": "tempo" would look like a first occurrence, because the null would have left no
    // trace.
    std::optional<std::optional<std::string>> group;
    std::optional<std::string> label;
    std::optional<std::optional<std::string>> description;
    std::optional<std::string> kind;
    std::optional<std::optional<double>> min;
    std::optional<std::optional<double>> max;
    std::optional<std::optional<double>> step;
    std::optional<std::optional<std::string>> unit;
    std::optional<std::optional<std::vector<RuntimeStyleControlOption>>> options;
    std::optional<std::optional<double>> default_value;
    const auto text = nullable(models::read_json_string);
    const auto number = nullable(models::read_json_f64);
    auto read =
        models::read_json_object(source, "struct RuntimeStyleControl", [&](const std::string& key) {
            using models::read_json_field_once;
            if (key == "id") {
                return read_json_field_once(source, key, id, models::read_json_string);
            }
            if (key == "group") {
                return read_json_field_once(source, key, group, text);
            }
            if (key == "label") {
                return read_json_field_once(source, key, label, models::read_json_string);
            }
            if (key == "description") {
                return read_json_field_once(source, key, description, text);
            }
            if (key == "kind") {
                return read_json_field_once(source, key, kind, models::read_json_string);
            }
            if (key == "min") {
                return read_json_field_once(source, key, min, number);
            }
            if (key == "max") {
                return read_json_field_once(source, key, max, number);
            }
            if (key == "step") {
                return read_json_field_once(source, key, step, number);
            }
            if (key == "unit") {
                return read_json_field_once(source, key, unit, text);
            }
            if (key == "options") {
                // This reader accepts null by itself, so it is passed without the `nullable`
                // wrapper that the text and number fields need.
                return read_json_field_once(source, key, options,
                                            read_runtime_style_control_options);
            }
            // Both names fill one field, so giving both is a repeated key.
            if (key == "default_value" || key == "default") {
                // Passing the fixed name instead of `key` gives both spellings one identity: in
                // {"default": 1, "default_value": 2} the second key meets a field that is already
                // filled.
                return read_json_field_once(source, "default_value", default_value, number);
            }
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    // Only these three must be present. The text of `kind` isn't matched here but during
    // conversion, so an unknown kind doesn't fail the read.
    if (auto complete = models::require_json_fields(
            source,
            {{id.has_value(), "id"}, {label.has_value(), "label"}, {kind.has_value(), "kind"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    // For the nested optionals, value_or(std::nullopt) removes the outer layer: an absent key and
    // a null both end as an empty optional, while a value that was read passes through.
    return RuntimeStyleControl{
        .id = std::move(*id),
        .group = group.value_or(std::nullopt),
        .label = std::move(*label),
        .description = description.value_or(std::nullopt),
        .kind = std::move(*kind),
        .min = min.value_or(std::nullopt),
        .max = max.value_or(std::nullopt),
        .step = step.value_or(std::nullopt),
        .unit = unit.value_or(std::nullopt),
        .options = options.value_or(std::nullopt),
        .default_value = default_value.value_or(std::nullopt),
    };
}

// A name such as " Slider " becomes "slider". The result is compared exactly with the names in the
// tables below, so these have to be written in lower case and without blanks.
std::string folded(std::string_view text) {
    return text::to_lower_ascii(text::trim(text));
}

std::optional<TtsAdvancedControlKind> control_kind(std::string_view kind) {
    const std::string name = folded(kind);
    constexpr std::array<std::pair<std::string_view, TtsAdvancedControlKind>, 4> kinds{{
        {"slider", TtsAdvancedControlKind::Slider},
        {"toggle", TtsAdvancedControlKind::Toggle},
        {"select", TtsAdvancedControlKind::Select},
        {"text", TtsAdvancedControlKind::Text},
    }};
    for (const auto& [text, value] : kinds) {
        if (name == text) {
            return value;
        }
    }
    // The empty result makes the conversion drop the control. control_group differs here, as it
    // has an answer for every name.
    return std::nullopt;
}

// Takes a group's own name or a control id, because the conversion passes the id when no group was
// given. That is why the rows list ids beside the group names: "Top_P" folds to "top_p" and lands
// in Sampler.
TtsControlGroup control_group(std::string_view group) {
    const std::string name = folded(group);
    struct Names {
        TtsControlGroup group;
        std::initializer_list<std::string_view> names;
    };
    // An initializer_list doesn't own its elements. Since the lists are initialised in place
    // inside a static table, their backing arrays live as long as the table does; a row assigned
    // later from a temporary list would be left dangling.
    static const Names table[] = {
        {TtsControlGroup::Identity, {"identity"}},
        {TtsControlGroup::Tempo, {"tempo", "speed", "tempo_rate"}},
        {TtsControlGroup::Style, {"style", "exaggeration", "expressiveness"}},
        {TtsControlGroup::Sampler,
         {"sampler", "top_p", "top_k", "min_p", "randomness", "temperature", "noise_scale",
          "noise_scale_w"}},
        {TtsControlGroup::Guidance,
         {"guidance", "tau", "stability", "sdp_ratio", "cfg_weight", "repetition_penalty"}},
        {TtsControlGroup::Steering, {"steering", "style_instructions"}},
    };
    for (const auto& row : table) {
        for (const auto candidate : row.names) {
            if (name == candidate) {
                return row.group;
            }
        }
    }
    // A name found in no row isn't an error. The id isn't tried after an explicit group has failed
    // to match, so id "top_p" with group "misc" gives Style, not Sampler.
    return TtsControlGroup::Style;
}

// Keeps a missing bound missing instead of turning it into 0. The cast rounds to the nearest
// float, so 0.1 read as a double no longer compares equal to the narrowed value.
std::optional<float> narrowed(std::optional<double> value) {
    if (!value) {
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

}  // namespace

ReadResult<std::vector<RuntimeStyleControl>> read_runtime_style_controls(JsonSource& source) {
    return models::read_json_list(source, read_control);
}

// A null gives a successful read with an empty optional, which stays distinct from an empty list.
// read_control can call this ahead of its definition because the header declares it.
ReadResult<std::optional<std::vector<RuntimeStyleControlOption>>>
read_runtime_style_control_options(JsonSource& source) {
    return models::read_json_nullable(source, read_options);
}

std::vector<models::TtsAdvancedControlDescriptor> runtime_style_control_to_descriptor(
    const std::vector<RuntimeStyleControl>& controls) {
    std::vector<models::TtsAdvancedControlDescriptor> converted;
    for (const auto& control : controls) {
        const auto kind = control_kind(control.kind);
        if (!kind) {
            // Skipping shortens the result, so positions in it needn't match positions in
            // `controls`: the kinds "slider", "dial", "text" give two descriptors, and the third
            // control ends up second.
            continue;
        }
        // Without a group the id is classified in its place, so the id "speed" alone gives Tempo.
        models::TtsAdvancedControlDescriptor descriptor{
            .id = control.id,
            .group = control_group(control.group.value_or(control.id)),
            .label = control.label,
            .description = control.description,
            .kind = *kind,
            .min = narrowed(control.min),
            .max = narrowed(control.max),
            .step = narrowed(control.step),
            .unit = control.unit,
        };
        // value_or returns a vector by value, and the range-based for keeps that temporary alive
        // for the whole loop. A missing list gives no iterations, so missing and empty options
        // can't be told apart in the descriptor.
        for (const auto& option :
             control.options.value_or(std::vector<RuntimeStyleControlOption>{})) {
            descriptor.options.push_back({option.value, option.label});
        }
        // Assigned only when given, so that a control without a default isn't shown as having the
        // default 0. The value is built from a float whatever the kind, also for a toggle or a
        // select.
        if (control.default_value) {
            descriptor.default_value =
                settings::TtsStyleControlValue{static_cast<float>(*control.default_value)};
        }
        converted.push_back(std::move(descriptor));
    }
    return converted;
}

// Copies the views into strings, so the arguments needn't outlive the call. The numbers go in as
// given: the caller answers for min, max, step and default fitting together.
models::TtsAdvancedControlDescriptor slider_control(std::string_view id,
                                                    models::TtsControlGroup group,
                                                    std::string_view label,
                                                    std::string_view description, float min,
                                                    float max, float step, float default_value,
                                                    std::optional<std::string_view> unit) {
    return {.id = std::string(id),
            .group = group,
            .label = std::string(label),
            .description = std::string(description),
            .kind = TtsAdvancedControlKind::Slider,
            .min = min,
            .max = max,
            .step = step,
            .unit = unit ? std::optional<std::string>(*unit) : std::nullopt,
            .default_value = settings::TtsStyleControlValue{default_value}};
}

}  // namespace wim_dax::tts::catalog
