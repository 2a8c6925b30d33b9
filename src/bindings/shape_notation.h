#pragma once

// Reads a shape written in the catalogue's notation, registering the types it reaches.

#include <expected>
#include <string>
#include <string_view>

#include "bindings/type_registry.h"
#include "bindings/type_shape.h"

namespace wim_dax::bindings {

// Finds the named types a notation mentions by their type name.
class NamedTypes {
public:
    virtual ~NamedTypes() = default;
    // A reference to the type called `name`, registered on first use.
    virtual std::expected<TypeShape, std::string> reference(std::string_view name,
                                                            TypeRegistry& registry) const = 0;
};

// "none", a primitive ("uint8"), "string", "path", "list<T>", "map<K, V>", a type name, each
// followed by "?" when it may be null. Inner shapes register before the type that holds them.
std::expected<TypeShape, std::string> parse_shape(std::string_view notation, TypeRegistry& registry,
                                                  const NamedTypes& named);

// A doc text in its stored form: every non-empty line begins with one blank.
std::string stored_docs(std::string_view text);

}  // namespace wim_dax::bindings
