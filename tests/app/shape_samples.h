#pragma once

// A JSON value of a catalogue shape, as a page would send it: every record field present under
// its wire name, an enumeration's first variant, one element in a list or map.

#include <string>

#include <nlohmann/json.hpp>

#include "bindings/type_registry.h"
#include "bindings/type_shape.h"

namespace wim_dax::app::test {

struct SampleTexts {
    std::string text = "sample";
    std::string path;  // a file path shape: somewhere harmless, inside the test's home
};

nlohmann::json sample_value(const bindings::TypeShape& shape, const bindings::TypeRegistry& types,
                            const SampleTexts& texts);

}  // namespace wim_dax::app::test
