#include "commands/relaunch/relaunch_commands.h"

#include "command_frame/settings_frame/command_table.h"

namespace wim_dax::commands::relaunch {

std::expected<void, std::string> register_relaunch_commands(platform::CommandDispatcher& dispatcher,
                                                            RelaunchServices services) {
    using Result = std::expected<void, std::string>;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            {"prepare_macos_permission_relaunch",
             command_frame::settings_frame::one_argument<std::string>(
                 "prepare_macos_permission_relaunch", "reason",
                 [target = std::move(services.target)](const std::string& reason) -> Result {
                     auto found = target();
                     if (!found) {
                         return std::unexpected(found.error());
                     }
                     return start_relaunch_watcher(reason, *found);
                 })},
            {"open_screen_recording_settings",
             command_frame::settings_frame::no_argument([]() -> Result {
                 return std::unexpected(std::string(kNoScreenRecordingPermission));
             })},
        });
}

}  // namespace wim_dax::commands::relaunch
