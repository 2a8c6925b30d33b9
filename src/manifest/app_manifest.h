#pragma once

// The application's built-in configuration: the security policy of its pages, the capability
// documents of its windows and the permission sets of its own commands.

#include <span>
#include <string_view>

namespace wim_dax::manifest {

// The policy every page is served under, before the per-answer nonces are added.
std::string_view content_security_policy();

// The capability documents "default" and "recording-overlay", in that order, as JSON text.
std::span<const std::string_view> capability_documents();

inline constexpr std::string_view kAppCommands = "app-commands";
inline constexpr std::string_view kRecordingOverlayCommands = "recording-overlay-commands";

// Whether the permission set `permission` admits `command`. "app-commands" admits every
// application command; unknown sets admit nothing.
bool permission_admits(std::string_view permission, std::string_view command);

}  // namespace wim_dax::manifest
