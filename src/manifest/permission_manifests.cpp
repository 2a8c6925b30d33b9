/*
 * Builds the table of permissions that capabilities can refer to, keyed by manifest name. A
 * reference such as "fs:read-files" means the permission "read-files" in the manifest "fs", and
 * one ending in ":default" means that manifest's default set. Most manifests come from
 * with_defaults, which turns command names into one permission each; the application, core, fs and
 * opener manifests need more and have their own builders. The table only defines names: a window
 * gains a command when a capability lists the permission for it.
 */
#include "manifest/permission_manifests.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "command_frame/declarations/declared_commands.h"
#include "command_frame/router/command_rows.h"
#include "manifest/app_manifest.h"

namespace wim_dax::manifest {
namespace {

using shell::Permission;
using shell::PermissionManifest;
using shell::PermissionSet;
using Names = std::initializer_list<std::string_view>;

// "allow-start-dragging" for `start_dragging`.
std::string allow_name(std::string_view command) {
    std::string name = "allow-" + std::string(command);
    // Capabilities spell permissions with dashes: "unregister_all" has to be found as
    // "global-shortcut:allow-unregister-all".
    std::ranges::replace(name, '_', '-');
    return name;
}

// One "allow-…" permission per command, in order.
void add_allow_permissions(PermissionManifest& manifest, Names commands) {
    for (const auto command : commands) {
        // Only the key gets dashes; the allowed command keeps its underscores, since that is the
        // name it is called by. A command listed twice simply overwrites its own entry.
        manifest.permissions[allow_name(command)] = {.commands_allow = {std::string(command)}};
    }
}

// Uses the same allow_name as the permission keys, so that the members of a default set match
// permissions that exist.
std::vector<std::string> allow_names(Names commands) {
    std::vector<std::string> names;
    for (const auto command : commands) {
        names.push_back(allow_name(command));
    }
    return names;
}

// One permission per command and, when `defaults` names any, a default set of those.
PermissionManifest with_defaults(Names defaults, Names others = {}) {
    PermissionManifest manifest;
    add_allow_permissions(manifest, defaults);
    // These commands get a permission but stay out of the default set, so a capability has to list
    // them by name.
    add_allow_permissions(manifest, others);
    // With no defaults the set stays absent instead of being present and empty. "global-shortcut"
    // is such a case, which is why the default capability lists its four permissions one by one.
    if (defaults.size() > 0) {
        manifest.default_set = PermissionSet{allow_names(defaults)};
    }
    return manifest;
}

// Builds two permissions of very different reach: one with every command the router knows, and one
// with the five the recording overlay may call.
PermissionManifest app_acl() {
    PermissionManifest manifest;
    auto& all = manifest.permissions[std::string(kAppCommands)].commands_allow;
    // Taken from the router's own table, so a new command there is open to the windows holding
    // "app-commands" without a change here.
    for (const auto& row : command_frame::router::command_rows()) {
        all.emplace_back(row.name);
    }
    namespace declared = command_frame::declarations;
    auto& overlay = manifest.permissions[std::string(kRecordingOverlayCommands)].commands_allow;
    // Points at the declarations instead of repeating names as text, so a renamed command is
    // followed and a removed one stops the build. A command the overlay window newly needs must be
    // added here.
    for (const auto* command :
         {&declared::get_app_settings, &declared::get_screen_context_diagnostics,
          &declared::show_detail_view, &declared::cancel_operation,
          &declared::get_binding_clashes}) {
        overlay.emplace_back(command->name);
    }
    return manifest;
}

// Has no commands of its own: its default set gathers the default sets of the nine "core:"
// manifests registered in permission_manifests. A new core module must be added in both places to
// be part of "core:default".
PermissionManifest core() {
    PermissionManifest manifest;
    manifest.default_set =
        PermissionSet{{"core:path:default", "core:event:default", "core:window:default",
                       "core:webview:default", "core:app:default", "core:image:default",
                       "core:resources:default", "core:menu:default", "core:tray:default"}};
    return manifest;
}

// Builds the file permissions by hand, because they group many commands under one name and
// separate commands from paths. No default set is made, so a capability must name what it wants.
PermissionManifest fs() {
    const Names kReads{"read_file",
                       "read",
                       "open",
                       "read_text_file",
                       "read_text_file_lines",
                       "read_text_file_lines_next",
                       "seek",
                       "stat",
                       "lstat",
                       "fstat",
                       "exists"};
    PermissionManifest manifest;
    // This reference is used again after the next entry is added, so the permissions container
    // must keep references valid on insertion, as std::map does.
    auto& reads = manifest.permissions["read-files"].commands_allow;
    reads.assign(kReads.begin(), kReads.end());
    auto& recursive = manifest.permissions["read-all"].commands_allow;
    // Copies the eleven reading commands first, then adds three for listing and watching folders,
    // which "read-files" leaves out.
    recursive = reads;
    recursive.insert(recursive.end(), {"read_dir", "watch", "unwatch"});
    // Names paths only and allows no command by itself. The two patterns cover the resource folder
    // and what lies below it.
    manifest.permissions["scope-resource-recursive"].scope_allow = {{{"path", "$RESOURCE"}},
                                                                    {{"path", "$RESOURCE/**"}}};
    // Empty on purpose, but it has to exist: the default capability refers to "fs:scope" and
    // supplies the allowed paths there.
    manifest.permissions["scope"] = {};
    // Joins commands and paths under one name, so the default capability gets both with a single
    // "fs:allow-resource-read-recursive".
    manifest.sets["allow-resource-read-recursive"] = {{"read-all", "scope-resource-recursive"}};
    return manifest;
}

PermissionManifest opener() {
    auto manifest = with_defaults({"open_url", "reveal_item_in_dir"});
    manifest.permissions["allow-default-urls"].scope_allow = {
        {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
    // The set surely exists here, because with_defaults was given two default commands. Adding the
    // URL scope to it means "opener:default" brings the commands together with their address
    // patterns.
    manifest.default_set->members.push_back("allow-default-urls");
    return manifest;
}

}  // namespace

shell::PermissionManifests permission_manifests() {
    shell::PermissionManifests manifests;
    // The application's own permissions go under the shell's reserved name; capabilities refer to
    // them without a prefix, as in "app-commands".
    manifests[shell::kAppManifestName] = app_acl();
    // "is_enabled" becomes "allow-is-enabled", one of the three names autostart_capability lists.
    manifests["autostart"] = with_defaults({"enable", "disable", "is_enabled"});
    manifests["clipboard-manager"] = with_defaults({"read_text", "write_text"});
    manifests["core"] = core();
    manifests["core:app"] =
        with_defaults({"version", "name", "shell_version", "identifier", "bundle_type",
                       "register_listener", "remove_listener", "supports_multiple_windows"});
    manifests["core:event"] = with_defaults({"listen", "unlisten", "emit", "emit_to"});
    manifests["core:image"] = with_defaults({"new", "from_bytes", "from_path", "rgba", "size"});
    manifests["core:menu"] = with_defaults({"new",
                                            "append",
                                            "prepend",
                                            "insert",
                                            "remove",
                                            "remove_at",
                                            "items",
                                            "get",
                                            "popup",
                                            "create_default",
                                            "set_as_app_menu",
                                            "set_as_window_menu",
                                            "text",
                                            "set_text",
                                            "is_enabled",
                                            "set_enabled",
                                            "set_accelerator",
                                            "set_as_windows_menu_for_nsapp",
                                            "set_as_help_menu_for_nsapp",
                                            "is_checked",
                                            "set_checked",
                                            "set_icon"});
    manifests["core:path"] = with_defaults({"resolve_directory", "resolve", "normalize", "join",
                                            "dirname", "extname", "basename", "is_absolute"});
    manifests["core:resources"] = with_defaults({"close"});
    manifests["core:tray"] =
        with_defaults({"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                       "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                       "set_icon_with_as_template", "set_show_menu_on_left_click"});
    manifests["core:webview"] = with_defaults(
        {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
    // "start_dragging" is passed separately and so is missing from "core:window:default". Both
    // capability documents therefore list "core:window:allow-start-dragging" themselves.
    manifests["core:window"] = with_defaults({"get_all_windows",    "scale_factor",
                                              "inner_position",     "outer_position",
                                              "inner_size",         "outer_size",
                                              "is_fullscreen",      "is_minimized",
                                              "is_maximized",       "is_focused",
                                              "is_decorated",       "is_resizable",
                                              "is_maximizable",     "is_minimizable",
                                              "is_closable",        "is_visible",
                                              "is_enabled",         "title",
                                              "current_monitor",    "primary_monitor",
                                              "monitor_from_point", "available_monitors",
                                              "cursor_position",    "theme",
                                              "is_always_on_top",   "activity_name",
                                              "scene_identifier",   "internal_toggle_maximize"},
                                             {"start_dragging"});
    manifests["dialog"] = with_defaults({"message", "save", "open"});
    manifests["fs"] = fs();
    // The empty first list leaves this manifest without a default set, so
    // "global-shortcut:default" would refer to nothing.
    manifests["global-shortcut"] =
        with_defaults({}, {"is_registered", "register", "unregister", "unregister_all"});
    manifests["log"] = with_defaults({"log"});
    manifests["macos-permissions"] =
        with_defaults({"check_accessibility_permission", "request_accessibility_permission",
                       "check_full_disk_access_permission", "request_full_disk_access_permission",
                       "check_screen_recording_permission", "request_screen_recording_permission",
                       "check_microphone_permission", "request_microphone_permission",
                       "check_camera_permission", "request_camera_permission",
                       "check_input_monitoring_permission", "request_input_monitoring_permission"});
    manifests["opener"] = opener();
    manifests["os"] = with_defaults({"platform", "version", "os_type", "family", "arch", "locale"});
    // Both commands are in the default set, so "process:default" already includes the restart
    // permission.
    manifests["process"] = with_defaults({"exit", "restart"});
    manifests["store"] =
        with_defaults({"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys",
                       "values", "entries", "length", "reload", "save"});
    manifests["updater"] = with_defaults({"check", "download", "install", "download_and_install"});
    return manifests;
}

}  // namespace wim_dax::manifest
