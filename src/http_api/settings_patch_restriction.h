#pragma once

// The settings keys that a plain patch may not change, each with the route or place that owns
// it and why.

#include <optional>
#include <string_view>

namespace wim_dax::http_api {

struct PatchRestriction {
    std::string_view route;
    std::string_view note;
};

// Exact, case-sensitive; none for a patchable or unknown key.
std::optional<PatchRestriction> settings_patch_restriction(std::string_view key);

}  // namespace wim_dax::http_api
