/*
 * Registers one command without arguments; its handler counts the dictation figures through the
 * history manager and answers them as JSON, or passes the counting error on unchanged.
 */
#include "commands/stats/stats_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "history/dictation_stats.h"

namespace wim_dax::commands::stats {

namespace declared = command_frame::declarations;

std::expected<void, std::string> register_stats_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const wim_dax::history::HistoryManager> manager) {
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {command_frame::settings_frame::no_argument<declared::get_dictation_stats>(
            [manager = std::move(manager)]() -> std::expected<nlohmann::ordered_json, std::string> {
                // The closure holds its own share of the manager, which must not be null, so the
                // history stays alive after registration returns.
                auto stats = wim_dax::history::get_dictation_stats(*manager);
                if (!stats) {
                    return std::unexpected(stats.error());
                }
                return wim_dax::history::dictation_stats_to_json(*stats);
            })});
}

}  // namespace wim_dax::commands::stats
