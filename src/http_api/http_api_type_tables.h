#pragma once

// The pages' descriptions of the http api types that cross the command boundary.

#include <span>

#include "bindings/type_table.h"

namespace wim_dax::http_api {

std::span<const bindings::TypeTable> http_api_type_tables();

}  // namespace wim_dax::http_api
