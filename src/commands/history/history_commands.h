#pragma once

// The history page's commands: listing, editing, deleting and revealing entries and their
// recordings, speaker labels and analysis, and the history's settings.

#include <expected>
#include <memory>
#include <string>

#include "history/history_manager.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/opener/opener.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::history {

struct HistoryCommandServices {
    std::shared_ptr<const wim_dax::history::HistoryManager> manager;
    std::shared_ptr<settings::SettingsService> settings;
    std::shared_ptr<opener::Opener> opener;  // reveals files in the file manager
};

// The nineteen commands under their names; the first name taken already ends the registration.
std::expected<void, std::string> register_history_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const HistoryCommandServices> services);

}  // namespace wim_dax::commands::history
