#pragma once

// Which window may call which command from which page: the capabilities the shell was given,
// each naming windows, permission sets and the page origins it covers.

#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::shell {

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> permissions;  // names of permission sets; objects are scopes
    bool local = true;                     // pages the shell loads itself, not over a network
    std::vector<std::string> remote_urls;  // origins of pages served over HTTP
};

// Whether the permission set `permission` admits `command`.
using PermissionCheck = std::function<bool(std::string_view permission, std::string_view command)>;

// Reads a capability document; the reader's reason when it is not one.
std::expected<Capability, std::string> parse_capability(std::string_view json_text);

// "http://host:port" of `url`; empty when it has no scheme and host.
std::string url_origin(std::string_view url);

class CommandAuthority {
public:
    explicit CommandAuthority(PermissionCheck check = {}) : check_(std::move(check)) {}

    // A capability of an identifier granted before takes its place; one without an
    // identifier is refused.
    std::expected<void, std::string> add(Capability capability);

    // Whether a page of `origin` in window `window` may call `command`. Only remote
    // capabilities admit pages served over HTTP; this shell loads no local pages.
    bool allows(std::string_view command, std::string_view window, std::string_view origin) const;

private:
    PermissionCheck check_;
    mutable std::mutex mutex_;
    std::vector<Capability> capabilities_;
};

}  // namespace wim_dax::shell
