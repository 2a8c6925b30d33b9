#pragma once

// Which window may call which command from which page: grants per command key, compiled from
// capabilities against the permission manifests the authority holds.

#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/capability.h"
#include "platform/shell/permission_manifest.h"

namespace wim_dax::shell {

// A window-label pattern in shell wildcard syntax (`*`, `?`, `[...]`).
class WindowPattern {
public:
    // Refuses an empty pattern and an unclosed bracket, naming the pattern.
    static std::expected<WindowPattern, std::string> compile(std::string_view text);

    bool matches(std::string_view label) const;
    const std::string& text() const { return text_; }

private:
    explicit WindowPattern(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

struct CommandGrant {
    bool local = true;                     // pages of the application's own origin
    std::vector<std::string> remote_urls;  // otherwise: pages of these origins
    std::vector<WindowPattern> windows;
};

struct ScopeGrant {
    std::vector<nlohmann::ordered_json> allow;
    std::vector<nlohmann::ordered_json> deny;
};

// The text under `key` of each entry ({"path": "$APPDATA/**"} gives "$APPDATA/**").
std::vector<std::string> scope_strings(const std::vector<nlohmann::ordered_json>& entries,
                                       std::string_view key);

using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// The compiled grants at one moment, for reading.
struct GrantTable {
    GrantMap allowed;
    GrantMap denied;
    std::map<std::string, ScopeGrant, std::less<>> global_scopes;  // by plugin
    std::vector<std::string> capabilities;                         // identifiers, in order
};

// "tts_speak" for an application command, "plugin:window|start_dragging" for a plugin's.
std::string command_key(std::string_view manifest, std::string_view command);

class CommandAuthority {
public:
    explicit CommandAuthority(PermissionManifests manifests = {})
        : manifests_(std::move(manifests)) {}

    // Resolves the capability's permissions and adds its grants. Refuses a capability without
    // an identifier or under one already held, and a reference that names nothing.
    std::expected<void, std::string> add(const Capability& capability);

    // Whether a page of `origin` in window `window` may call the command `key`. Every page of
    // this shell comes over HTTP from the asset server, so only remote grants admit it.
    bool allows(std::string_view key, std::string_view window, std::string_view origin) const;

    GrantTable table() const;
    std::vector<std::string> manifest_names() const;

private:
    PermissionManifests manifests_;
    mutable std::mutex mutex_;
    GrantTable table_;
};

}  // namespace wim_dax::shell
