/*
 * Compiles capabilities into a table of grants and answers from it whether a window may call a
 * command. Adding a capability turns its windows and URLs into one grant, then follows its
 * permission references through the manifests and files that grant under each command key reached.
 * The result is built aside and joins the shared table under the mutex only when every reference
 * has resolved, so a refused capability leaves the table as it was. Queries take the same mutex.
 */
#include "platform/shell/command_authority.h"

#include <fnmatch.h>

#include <algorithm>

#include <fmt/core.h>

namespace wim_dax::shell {
namespace {

// Sets are expanded recursively; deeper than this is a cycle.
constexpr int kMaxSetDepth = 16;

// The grants and scopes one capability adds, before they join the authority.
struct Compiled {
    GrantMap allowed;
    GrantMap denied;
    std::map<std::string, ScopeGrant, std::less<>> scopes;
};

void add_unique(std::vector<nlohmann::ordered_json>& list, const nlohmann::ordered_json& value) {
    if (std::ranges::find(list, value) == list.end()) {
        list.push_back(value);
    }
}

class Resolver {
public:
    Resolver(const PermissionManifests& manifests, const CommandGrant& grant, Compiled& out)
        : manifests_(manifests), grant_(grant), out_(out) {}

    std::expected<void, std::string> resolve(const PermissionRef& ref) {
        return resolve(ref.identifier, kAppManifestName, ref.allow, 0);
    }

private:
    std::expected<void, std::string> resolve(std::string_view reference, std::string_view own,
                                             const std::vector<nlohmann::ordered_json>& extra,
                                             int depth) {
        // The last colon splits manifest from name, because a manifest name may hold a colon
        // itself: "core:window:allow-close" gives "core:window" and "allow-close". A reference
        // without a colon is looked up in the manifest it was written in.
        const auto colon = reference.rfind(':');
        const auto manifest_name =
            colon == std::string_view::npos ? own : reference.substr(0, colon);
        const auto name = colon == std::string_view::npos ? reference : reference.substr(colon + 1);
        const auto manifest = manifests_.find(manifest_name);
        if (manifest == manifests_.end()) {
            return std::unexpected(fmt::format("permission {} names no manifest", reference));
        }
        // Nesting may go down to depth 16; a set that reaches itself arrives at depth 17 and is
        // refused here instead of recursing without end.
        if (depth > kMaxSetDepth) {
            return std::unexpected(fmt::format("permission set {} contains itself", reference));
        }
        const PermissionSet* set = nullptr;
        // The order decides between equal names: the default set for "default", then a named set,
        // then a permission.
        if (name == "default" && manifest->second.default_set) {
            set = &*manifest->second.default_set;
        } else if (const auto found = manifest->second.sets.find(name);
                   found != manifest->second.sets.end()) {
            set = &found->second;
        } else if (const auto permission = manifest->second.permissions.find(name);
                   permission != manifest->second.permissions.end()) {
            contribute(manifest->first, permission->second, extra);
            return {};
        }
        if (!set) {
            return std::unexpected(fmt::format("permission {} names nothing", reference));
        }
        // Members without a colon belong to the manifest this set was found in, so its name is
        // passed down, not the caller's.
        for (const auto& member : set->members) {
            if (auto done = resolve(member, manifest->first, {}, depth + 1); !done) {
                return done;
            }
        }
        return {};
    }

    void contribute(std::string_view manifest, const Permission& permission,
                    const std::vector<nlohmann::ordered_json>& extra) {
        for (const auto& command : permission.commands_allow) {
            out_.allowed[command_key(manifest, command)].push_back(grant_);
        }
        for (const auto& command : permission.commands_deny) {
            out_.denied[command_key(manifest, command)].push_back(grant_);
        }
        // Returns early so that a permission without scope data leaves no empty entry in the scope
        // map.
        if (permission.scope_allow.empty() && permission.scope_deny.empty() && extra.empty()) {
            return;
        }
        // Scope values are filed by plugin, not by command or window. Those written on the
        // reference itself join the allow side only.
        auto& scope = out_.scopes[plugin_name(manifest)];
        for (const auto* list : {&permission.scope_allow, &extra}) {
            for (const auto& value : *list) {
                add_unique(scope.allow, value);
            }
        }
        for (const auto& value : permission.scope_deny) {
            add_unique(scope.deny, value);
        }
    }

    static std::string plugin_name(std::string_view manifest) {
        return std::string(manifest.starts_with("core:") ? manifest.substr(5) : manifest);
    }

    const PermissionManifests& manifests_;
    const CommandGrant& grant_;
    Compiled& out_;
};

// Builds the one grant that is filed under all commands of the capability. Without windows it
// admits nothing, and one label that does not compile refuses the whole capability.
std::expected<CommandGrant, std::string> grant_of(const Capability& capability) {
    CommandGrant grant{.local = capability.local, .remote_urls = capability.remote_urls};
    auto labels = capability.windows;
    // std::unique drops only equal neighbours, hence the sort: main, settings, main becomes main,
    // settings.
    std::ranges::sort(labels);
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    for (const auto& label : labels) {
        auto pattern = WindowPattern::compile(label);
        if (!pattern) {
            return std::unexpected(pattern.error());
        }
        grant.windows.push_back(std::move(*pattern));
    }
    return grant;
}

// Window and origin must both match within the same grant; halves of two grants do not add up. A
// local grant fails the origin test whatever URLs it lists.
bool admits(const CommandGrant& grant, std::string_view window, std::string_view origin) {
    const bool covers_window =
        std::ranges::any_of(grant.windows, [&](const auto& p) { return p.matches(window); });
    const bool covers_origin =
        !grant.local && std::ranges::any_of(grant.remote_urls, [&](const auto& url) {
            return url_origin(url) == origin;
        });
    return covers_window && covers_origin;
}

bool any_admits(const GrantMap& map, std::string_view key, std::string_view window,
                std::string_view origin) {
    const auto grants = map.find(key);
    return grants != map.end() && std::ranges::any_of(grants->second, [&](const auto& grant) {
               return admits(grant, window, origin);
           });
}

// Appends to the grants already under a key, since several capabilities may name the same command.
void merge(GrantMap& into, GrantMap& from) {
    for (auto& [key, grants] : from) {
        auto& target = into[key];
        std::ranges::move(grants, std::back_inserter(target));
    }
}

}  // namespace

std::expected<WindowPattern, std::string> WindowPattern::compile(std::string_view text) {
    const auto open = text.rfind('[');
    // The search for the closing bracket starts two past the opening one, since a `]` directly
    // after `[` is a member of the class, not its end: "[]" is refused, "[ab]" passes.
    if (text.empty() ||
        (open != std::string_view::npos && text.find(']', open + 2) == std::string_view::npos)) {
        return std::unexpected(fmt::format("window pattern \"{}\" does not compile", text));
    }
    return WindowPattern(std::string(text));
}

// fnmatch needs terminated text, so the view is copied first. Without flags `*` also matches
// slashes and leading dots.
bool WindowPattern::matches(std::string_view label) const {
    return fnmatch(text_.c_str(), std::string(label).c_str(), 0) == 0;
}

// The "core:" prefix is dropped: "core:window" and "start_dragging" give
// "plugin:window|start_dragging". Grants and queries must use exactly this text, since it is the
// lookup key.
std::string command_key(std::string_view manifest, std::string_view command) {
    if (manifest == kAppManifestName) {
        return std::string(command);
    }
    if (manifest.starts_with("core:")) {
        manifest.remove_prefix(5);
    }
    return fmt::format("plugin:{}|{}", manifest, command);
}

std::expected<void, std::string> CommandAuthority::add(const Capability& capability) {
    if (capability.identifier.empty()) {
        return std::unexpected(std::string("a capability needs a name"));
    }
    auto grant = grant_of(capability);
    if (!grant) {
        return std::unexpected(grant.error());
    }
    Compiled compiled;
    Resolver resolver(manifests_, *grant, compiled);
    for (const auto& ref : capability.permissions) {
        if (auto done = resolver.resolve(ref); !done) {
            return done;
        }
    }
    // The duplicate check and the insertion share one lock, so of two threads adding the same
    // identifier just one succeeds.
    std::lock_guard lock(mutex_);
    if (std::ranges::find(table_.capabilities, capability.identifier) !=
        table_.capabilities.end()) {
        return std::unexpected(
            fmt::format("a capability named {} is already granted", capability.identifier));
    }
    table_.capabilities.push_back(capability.identifier);
    merge(table_.allowed, compiled.allowed);
    merge(table_.denied, compiled.denied);
    for (const auto& [plugin, scope] : compiled.scopes) {
        auto& target = table_.global_scopes[plugin];
        for (const auto& value : scope.allow) {
            add_unique(target.allow, value);
        }
        for (const auto& value : scope.deny) {
            add_unique(target.deny, value);
        }
    }
    return {};
}

bool CommandAuthority::allows(std::string_view key, std::string_view window,
                              std::string_view origin) const {
    if (origin.empty()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // A matching denial outweighs any matching allowance, but reaches only its own capability's
    // windows and origins: denied for window a, a command allowed for a and b still works in b.
    return any_admits(table_.allowed, key, window, origin) &&
           !any_admits(table_.denied, key, window, origin);
}

GrantTable CommandAuthority::table() const {
    std::lock_guard lock(mutex_);
    return table_;
}

std::vector<std::string> CommandAuthority::manifest_names() const {
    std::vector<std::string> names;
    for (const auto& [name, manifest] : manifests_) {
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> scope_strings(const std::vector<nlohmann::ordered_json>& entries,
                                       std::string_view key) {
    std::vector<std::string> values;
    for (const auto& entry : entries) {
        // Entries that are not objects, lack the key or hold no text there are skipped: {"path":
        // "a"}, "b" and {"path": 3} give just "a" for "path".
        const auto value = entry.is_object() ? entry.find(key) : entry.end();
        if (value != entry.end() && value->is_string()) {
            values.push_back(value->get<std::string>());
        }
    }
    return values;
}

}  // namespace wim_dax::shell
