#pragma once

// The dictation dashboard's figures, counted from the whole history on every call.

#include <expected>
#include <memory>
#include <string>

#include "history/history_manager.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::commands::stats {

// `get_dictation_stats`.
std::expected<void, std::string> register_stats_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const wim_dax::history::HistoryManager> manager);

}  // namespace wim_dax::commands::stats
