#include "platform/shell/capability.h"

namespace wim_dax::shell {
namespace {

using Json = nlohmann::ordered_json;

std::expected<std::vector<std::string>, std::string> string_list(const Json& document,
                                                                 const char* key) {
    std::vector<std::string> values;
    const auto it = document.find(key);
    if (it == document.end()) {
        return values;
    }
    if (!it->is_array()) {
        return std::unexpected(std::string("`") + key + "` is not a list");
    }
    for (const auto& item : *it) {
        if (!item.is_string()) {
            return std::unexpected(std::string("`") + key + "` holds a value that is not text");
        }
        values.push_back(item.get<std::string>());
    }
    return values;
}

std::expected<PermissionRef, std::string> permission_ref(const Json& item) {
    if (item.is_string()) {
        return PermissionRef(item.get<std::string>());
    }
    const auto identifier = item.is_object() ? item.find("identifier") : item.end();
    if (identifier == item.end() || !identifier->is_string()) {
        return std::unexpected(
            std::string("a permission of `permissions` is neither text nor an object with a "
                        "text `identifier`"));
    }
    PermissionRef ref(identifier->get<std::string>());
    if (const auto allow = item.find("allow"); allow != item.end()) {
        if (!allow->is_array()) {
            return std::unexpected("the `allow` of " + ref.identifier + " is not a list");
        }
        ref.allow.assign(allow->begin(), allow->end());
    }
    return ref;
}

std::expected<std::vector<PermissionRef>, std::string> permission_refs(const Json& document) {
    std::vector<PermissionRef> refs;
    const auto it = document.find("permissions");
    if (it == document.end()) {
        return refs;
    }
    if (!it->is_array()) {
        return std::unexpected(std::string("`permissions` is not a list"));
    }
    for (const auto& item : *it) {
        auto ref = permission_ref(item);
        if (!ref) {
            return std::unexpected(ref.error());
        }
        refs.push_back(std::move(*ref));
    }
    return refs;
}

}  // namespace

std::expected<Capability, std::string> parse_capability(std::string_view json_text) {
    const auto document = Json::parse(json_text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::unexpected(std::string("a capability must be a JSON object"));
    }
    Capability capability;
    const auto identifier = document.find("identifier");
    if (identifier == document.end() || !identifier->is_string()) {
        return std::unexpected(std::string("a capability needs a text `identifier`"));
    }
    capability.identifier = identifier->get<std::string>();
    auto windows = string_list(document, "windows");
    if (!windows) {
        return std::unexpected(windows.error());
    }
    auto permissions = permission_refs(document);
    if (!permissions) {
        return std::unexpected(permissions.error());
    }
    capability.windows = std::move(*windows);
    capability.permissions = std::move(*permissions);
    if (const auto local = document.find("local"); local != document.end()) {
        if (!local->is_boolean()) {
            return std::unexpected(std::string("`local` is not true or false"));
        }
        capability.local = local->get<bool>();
    }
    if (const auto remote = document.find("remote"); remote != document.end()) {
        if (!remote->is_object()) {
            return std::unexpected(std::string("`remote` is not an object"));
        }
        auto urls = string_list(*remote, "urls");
        if (!urls) {
            return std::unexpected(urls.error());
        }
        capability.remote_urls = std::move(*urls);
    }
    return capability;
}

std::string url_origin(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) {
        return {};
    }
    const auto host_start = scheme_end + 3;
    const auto host_end = url.find_first_of("/?#", host_start);
    const auto origin = url.substr(0, host_end);
    if (origin.size() == host_start) {
        return {};
    }
    return std::string(origin);
}

}  // namespace wim_dax::shell
