/*
 * Keeps the page policy and the window capabilities as compile-time text and hands out views of
 * it, which stay valid for the whole run. The autostart capability is instead built as an object
 * on each call.
 */
#include "manifest/app_manifest.h"

#include <array>

namespace wim_dax::manifest {
namespace {

// Inline styles are allowed, inline scripts are not. Pages may connect only to their own origin,
// the IPC addresses and the Hugging Face hosts listed.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost https://huggingface.co https://*.hf.co; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// "app-commands" must stay equal to kAppCommands, the name under which the permission is built.
constexpr std::string_view kDefaultCapability = R"({
  "$schema": "../gen/schemas/desktop-schema.json",
  "identifier": "default",
  "description": "Capabilities for the app",
  "windows": ["main", "detail-view", "model-hub-view"],
  "permissions": [
    "core:default", "app-commands", "opener:default", "store:default", "process:default",
    "process:allow-restart", "dialog:default", "updater:default",
    "core:window:allow-start-dragging", "global-shortcut:allow-is-registered",
    "global-shortcut:allow-register", "global-shortcut:allow-unregister",
    "global-shortcut:allow-unregister-all", "macos-permissions:default", "fs:read-files",
    "fs:allow-resource-read-recursive",
    {"identifier": "fs:scope", "allow": [{"path": "$APPDATA"}, {"path": "$APPDATA/**/*"}]}
  ]
})";

// Leaves out "app-commands", so the overlay window gets only the application commands listed under
// "recording-overlay-commands".
constexpr std::string_view kRecordingOverlayCapability = R"({
  "$schema": "../gen/schemas/desktop-schema.json",
  "identifier": "recording-overlay",
  "description": "Minimal capability for the recording overlay window.",
  "windows": ["recording_overlay"],
  "permissions": [
    "core:default", "store:default", "core:window:allow-start-dragging",
    "recording-overlay-commands"
  ]
})";

// A further document needs an entry here and a larger array size.
constexpr std::array<std::string_view, 2> kCapabilities{kDefaultCapability,
                                                        kRecordingOverlayCapability};

}  // namespace

std::string_view content_security_policy() {
    return kPolicy;
}

std::span<const std::string_view> capability_documents() {
    return kCapabilities;
}

// These permission names are the dashed forms of the "autostart" commands in the permission
// manifests.
shell::Capability autostart_capability() {
    return {.identifier = "autostart-main",
            .windows = {"main"},
            .permissions = {"autostart:allow-enable", "autostart:allow-disable",
                            "autostart:allow-is-enabled"}};
}

}  // namespace wim_dax::manifest
