/*
 * Registers the history and statistics commands over one shared history manager. The managers are
 * looked up once, so they must be registered with the application before this runs.
 */
#include "app/history_commands_setup.h"
#include "app/command_registration.h"

#include "app/log_targets.h"
#include "commands/history/history_commands.h"
#include "commands/stats/stats_commands.h"
#include "platform/log/log.h"

namespace wim_dax::app {

void register_history_commands(const shell::AppHandle& app,
                               platform::CommandDispatcher& dispatcher) {
    auto manager = app->try_state<history::HistoryManager>();
    auto settings = app->try_state<settings::SettingsService>();
    // Either one missing leaves out both groups, although the statistics commands take the manager
    // alone.
    if (!manager || !settings) {
        return;
    }
    auto opener = app->try_state<opener::Opener>();
    // The fallback gives the history commands a non-null opener even when the application
    // registered none.
    if (!opener) {
        opener = std::make_shared<opener::HeadlessOpener>();
    }
    auto services = std::make_shared<const commands::history::HistoryCommandServices>(
        commands::history::HistoryCommandServices{
            .manager = manager, .settings = settings, .opener = opener});
    report_registration("history",
                        commands::history::register_history_commands(dispatcher, services));
    report_registration("statistics",
                        commands::stats::register_stats_commands(dispatcher, manager));
}

}  // namespace wim_dax::app
