#pragma once

// The security policy of the application's pages and the capabilities of its windows.

#include <span>
#include <string_view>

#include "platform/shell/capability.h"

namespace wim_dax::manifest {

// The policy every page is served under, before the per-answer script hashes are added.
std::string_view content_security_policy();

// The capability documents "default" and "recording-overlay", in that order, as JSON text.
std::span<const std::string_view> capability_documents();

inline constexpr std::string_view kAppCommands = "app-commands";
inline constexpr std::string_view kRecordingOverlayCommands = "recording-overlay-commands";

// The autostart commands for "main" alone, on the application's own pages; it has no document
// and so no loopback copy.
shell::Capability autostart_capability();

}  // namespace wim_dax::manifest
