#pragma once

// The description of one command the pages can call.

#include <optional>
#include <string>
#include <vector>

#include "bindings/type_shape.h"

namespace wim_dax::bindings {

struct ArgumentDescription {
    std::string name;  // declared snake_case; the wire key is its lower camel case
    TypeShape ty;
    bool operator==(const ArgumentDescription&) const = default;
};

struct CommandDescription {
    std::string name;
    bool is_async = false;
    std::vector<ArgumentDescription> arguments;
    std::optional<TypeShape> result;  // none: the call resolves to null
    std::string docs;
    std::optional<std::string> deprecation;
    bool operator==(const CommandDescription&) const = default;
};

}  // namespace wim_dax::bindings
