#pragma once

// What a permission of the application or of a shell plugin allows, by manifest.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::shell {

// The application's own commands; its permissions are named without a manifest.
inline constexpr const char* kAppManifestName = "__app-acl__";

struct Permission {
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
    std::vector<nlohmann::ordered_json> scope_allow;
    std::vector<nlohmann::ordered_json> scope_deny;
};

// Members are permissions or sets of the same manifest, or "manifest:name" of another.
struct PermissionSet {
    std::vector<std::string> members;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission, std::less<>> permissions;
    std::map<std::string, PermissionSet, std::less<>> sets;
};

using PermissionManifests = std::map<std::string, PermissionManifest, std::less<>>;

}  // namespace wim_dax::shell
