#pragma once

// Style controls as the local speech runtime describes them, their reader, and their
// conversion into the controls the catalogue shows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_platform.h"
#include "platform/json/json_source.h"

namespace wim_dax::tts::catalog {

struct RuntimeStyleControlOption {
    std::string value;
    std::string label;
    bool operator==(const RuntimeStyleControlOption&) const = default;
};

// Null and absent both read as not given.
struct RuntimeStyleControl {
    std::string id;
    std::optional<std::string> group;  // none: the id stands in for it
    std::string label;
    std::optional<std::string> description;
    std::string kind;  // "slider", "toggle", "select" or "text" in any case, blanks allowed
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::optional<std::string> unit;
    std::optional<std::vector<RuntimeStyleControlOption>> options;
    std::optional<double> default_value;  // "default" is read for it as well
    bool operator==(const RuntimeStyleControl&) const = default;
};

// The array under a model's "style_controls"; a malformed control refuses the whole list.
json::ReadResult<std::vector<RuntimeStyleControl>> read_runtime_style_controls(
    json::JsonSource& source);
json::ReadResult<std::optional<std::vector<RuntimeStyleControlOption>>>
read_runtime_style_control_options(json::JsonSource& source);

// In order; a control of an unknown kind is dropped.
std::vector<models::TtsAdvancedControlDescriptor> runtime_style_control_to_descriptor(
    const std::vector<RuntimeStyleControl>& controls);

// `unit` is "x" for the tempo sliders, else none.
models::TtsAdvancedControlDescriptor slider_control(std::string_view id,
                                                    models::TtsControlGroup group,
                                                    std::string_view label,
                                                    std::string_view description, float min,
                                                    float max, float step, float default_value,
                                                    std::optional<std::string_view> unit = {});

}  // namespace wim_dax::tts::catalog
