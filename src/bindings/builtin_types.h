#pragma once

// The five standard types every description may reach: text, file path, list, map and result.
// The first four are referenced inline, carrying their shape; result is referenced by name.

#include "bindings/type_registry.h"
#include "bindings/type_shape.h"

namespace wim_dax::bindings {

TypeShape text_shape(TypeRegistry& registry);
TypeShape path_shape(TypeRegistry& registry);
TypeShape list_shape(TypeRegistry& registry, TypeShape element);
TypeShape map_shape(TypeRegistry& registry, TypeShape key, TypeShape value);
// The outcome of a fallible command: `ok` on success, `err` on failure.
TypeShape result_shape(TypeRegistry& registry, TypeShape ok, TypeShape err);

}  // namespace wim_dax::bindings
