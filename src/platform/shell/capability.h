#pragma once

// A capability document: the windows it names, the permissions they receive and the pages it
// covers.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::shell {

struct PermissionRef {
    PermissionRef(std::string name, std::vector<nlohmann::ordered_json> scope = {})
        : identifier(std::move(name)), allow(std::move(scope)) {}
    PermissionRef(const char* name) : identifier(name) {}

    std::string identifier;                     // "manifest:permission", or an application one
    std::vector<nlohmann::ordered_json> allow;  // scope entries added to that permission
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;  // window-label patterns
    std::vector<PermissionRef> permissions;
    bool local = true;                     // the application's own pages
    std::vector<std::string> remote_urls;  // origins of pages served over HTTP
};

// Reads a capability document; the reader's reason when it is not one.
std::expected<Capability, std::string> parse_capability(std::string_view json_text);

// "http://host:port" of `url`; empty when it has no scheme and host.
std::string url_origin(std::string_view url);

}  // namespace wim_dax::shell
