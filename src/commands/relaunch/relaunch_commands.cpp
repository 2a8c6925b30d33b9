#include "commands/relaunch/relaunch_commands.h"

#include "command_frame/settings_frame/command_table.h"

namespace wim_dax::commands::relaunch {

namespace declared = command_frame::declarations;

std::expected<void, std::string> register_relaunch_commands(platform::CommandDispatcher& dispatcher,
                                                            RelaunchServices services) {
    using Result = std::expected<void, std::string>;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            command_frame::settings_frame::one_argument<declared::prepare_macos_permission_relaunch,
                                                        std::string>(
                [target = std::move(services.target)](const std::string& reason) -> Result {
                    auto found = target();
                    if (!found) {
                        return std::unexpected(found.error());
                    }
                    return start_relaunch_watcher(reason, *found);
                }),
            command_frame::settings_frame::no_argument<declared::open_screen_recording_settings>(
                []() -> Result {
                    return std::unexpected(std::string(kNoScreenRecordingPermission));
                }),
        });
}

}  // namespace wim_dax::commands::relaunch
