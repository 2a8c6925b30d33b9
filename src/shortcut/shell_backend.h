#pragma once

// The keyboard back end of the desktop's global-shortcut service: its rules for a binding text,
// registration and removal of one binding, and the cancel binding's two background jobs.

#include <expected>
#include <string>
#include <string_view>

#include "platform/keyboard/global_shortcut_service.h"
#include "settings/settings_records.h"
#include "shortcut/app_handle.h"

namespace wim_dax::shortcut {

std::expected<void, std::string> validate_shell_shortcut(
    const platform::keyboard::GlobalShortcutService& service, std::string_view text);

std::expected<void, std::string> register_shell_shortcut(AppHandle& app,
                                                         settings::ShortcutBinding binding);
std::expected<void, std::string> unregister_shell_shortcut(AppHandle& app,
                                                           settings::ShortcutBinding binding);

// This back end's cancel-binding jobs; each ends at once when the settings hold no `cancel`.
void register_shell_cancel_shortcut(AppHandle& app);
void unregister_shell_cancel_shortcut(AppHandle& app);

}  // namespace wim_dax::shortcut
