#include "app/meeting_commands_setup.h"

#include "app/command_registration.h"
#include "commands/meetings/meeting_commands.h"
#include "meeting_capture/native_meeting_bridge.h"

namespace wim_dax::app {

void register_meeting_commands(const shell::AppHandle& app,
                               platform::CommandDispatcher& dispatcher) {
    auto manager = app->try_state<meeting_capture::MeetingCaptureManager>();
    if (!manager) {
        return;
    }
    // The sound server's capture, unless another was registered.
    auto bridge = app->try_state<meeting_capture::MeetingCaptureBridge>();
    if (!bridge) {
        bridge = std::make_shared<meeting_capture::NativeMeetingBridge>();
    }
    auto opener = app->try_state<opener::Opener>();
    if (!opener) {
        opener = std::make_shared<opener::HeadlessOpener>();
    }
    auto services = std::make_shared<const commands::meetings::MeetingCommandServices>(
        commands::meetings::MeetingCommandServices{
            .manager = std::move(manager),
            .bridge = std::move(bridge),
            .opener = std::move(opener),
            .events = app->event_sink(),
            .runtime = app->try_state<tasks::TaskRuntime>()});
    report_registration("meeting",
                        commands::meetings::register_meeting_commands(dispatcher, services));
}

}  // namespace wim_dax::app
