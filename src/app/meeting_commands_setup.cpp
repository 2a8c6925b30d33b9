#include "app/meeting_commands_setup.h"

#include "app/command_registration.h"
#include "app/tray.h"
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
    // The tray offers to stop a recording only while one runs.
    auto refresh_tray = [weak = std::weak_ptr<shell::App>(app)] {
        if (const auto live = weak.lock()) {
            rebuild_tray_menu(live);
        }
    };
    meeting_capture::MeetingRecordingServices recording{
        .bridge = bridge,
        .events = app->event_sink(),
        .clock = audio_toolkit::recording::steady_monotonic_clock(),
        .refresh_tray = std::move(refresh_tray)};
    auto services = std::make_shared<const commands::meetings::MeetingCommandServices>(
        commands::meetings::MeetingCommandServices{.manager = std::move(manager),
                                                   .bridge = std::move(bridge),
                                                   .opener = std::move(opener),
                                                   .events = app->event_sink(),
                                                   .runtime = app->try_state<tasks::TaskRuntime>(),
                                                   .recording = std::move(recording)});
    report_registration("meeting",
                        commands::meetings::register_meeting_commands(dispatcher, services));
}

}  // namespace wim_dax::app
