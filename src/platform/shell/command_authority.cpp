#include "platform/shell/command_authority.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace wim_dax::shell {
namespace {

std::expected<std::vector<std::string>, std::string> string_list(const nlohmann::json& document,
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
        if (item.is_string()) {
            values.push_back(item.get<std::string>());
        } else if (!item.is_object()) {
            return std::unexpected(std::string("`") + key + "` holds a value that is not text");
        }
    }
    return values;
}

}  // namespace

std::expected<Capability, std::string> parse_capability(std::string_view json_text) {
    const auto document = nlohmann::json::parse(json_text, nullptr, false);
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
    auto permissions = string_list(document, "permissions");
    if (!windows) {
        return std::unexpected(windows.error());
    }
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

std::expected<void, std::string> CommandAuthority::add(Capability capability) {
    if (capability.identifier.empty()) {
        return std::unexpected(std::string("a capability needs a name"));
    }
    std::lock_guard lock(mutex_);
    const auto same =
        std::ranges::find(capabilities_, capability.identifier, &Capability::identifier);
    if (same != capabilities_.end()) {
        *same = std::move(capability);
        return {};
    }
    capabilities_.push_back(std::move(capability));
    return {};
}

bool CommandAuthority::allows(std::string_view command, std::string_view window,
                              std::string_view origin) const {
    if (!check_ || origin.empty()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    for (const auto& capability : capabilities_) {
        const bool covers_window =
            std::ranges::find(capability.windows, window) != capability.windows.end();
        const bool covers_origin =
            !capability.local && std::ranges::any_of(capability.remote_urls, [&](const auto& url) {
                return url_origin(url) == origin;
            });
        if (!covers_window || !covers_origin) {
            continue;
        }
        if (std::ranges::any_of(capability.permissions,
                                [&](const auto& set) { return check_(set, command); })) {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::shell
