#pragma once

// The catalogue as one JSON object {"commands": [...], "types": [...]}, in registration order.

#include <span>
#include <string>

#include "bindings/command_description.h"
#include "bindings/type_registry.h"

namespace wim_dax::app::ui_catalogue {

std::string catalogue_json(std::span<const bindings::CommandDescription> commands,
                           const bindings::TypeRegistry& registry);

}  // namespace wim_dax::app::ui_catalogue
