#pragma once

// The description routine every named type shares: its table, read into an entry and a body.

#include <expected>
#include <string>

#include "bindings/shape_notation.h"
#include "bindings/type_registry.h"
#include "bindings/type_table.h"

namespace wim_dax::bindings {

// "wim_dax::" + module path + "::" + name.
std::string type_key(const TypeTable& table);

// A reference to the table's type, registering it (and what its rows reach) on first use.
// A row whose shape does not read is a fault of the table, reported here.
std::expected<TypeShape, std::string> describe_type(const TypeTable& table, TypeRegistry& registry,
                                                    const NamedTypes& named);

}  // namespace wim_dax::bindings
