/*
 * Hands the recording manager and a way to run blocking work to the audio device commands, and
 * logs a family that could not be registered.
 */
#include "app/audio_commands_setup.h"
#include "app/command_registration.h"

#include "app/log_targets.h"
#include "commands/audio/audio_command_table.h"
#include "platform/log/log.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::app {

void register_audio_device_commands(const shell::AppHandle& app,
                                    platform::CommandDispatcher& dispatcher) {
    auto manager = app->try_state<audio_toolkit::recording::AudioRecordingManager>();
    if (!manager) {
        log::warn(kRootLogTarget,
                  "The audio device commands were not registered: there is no recording manager");
        return;
    }
    // Held weakly, so that the commands do not keep the runtime alive. Once it is gone, or was not
    // there to begin with, spawn answers false and the task does not run.
    std::weak_ptr<tasks::TaskRuntime> runtime = app->try_state<tasks::TaskRuntime>();
    auto added = commands::audio::register_audio_commands(
        dispatcher, {.context = {.manager = std::move(manager)},
                     .spawn = [runtime](std::function<void()> task) {
                         const auto live = runtime.lock();
                         return live && live->spawn_blocking(std::move(task));
                     }});
    report_registration("audio device", added);
}

}  // namespace wim_dax::app
