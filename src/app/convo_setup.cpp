/*
 * Builds the conversation controller from services found in the application's state and registers
 * its commands. The controller must be put into the state between the two calls, since the
 * registration looks it up there.
 */
#include "app/convo_setup.h"

#include "actions/selection/selection_capture.h"
#include "app/command_registration.h"
#include "app/dictation_setup.h"
#include "convo/convo_commands.h"
#include "platform/audio/pulse_audio_host.h"
#include "platform/clipboard/clipboard.h"
#include "platform/dialogs/dialogs.h"
#include "platform/input_synthesis/input_synthesis.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"

namespace wim_dax::app {

std::shared_ptr<convo::ConvoController> create_convo_controller(
    const shell::AppHandle& app, std::shared_ptr<secrets::SecretStore> secrets) {
    auto settings = app->try_state<settings::SettingsService>();
    // The dictation layers start before the managers; without them Control+C copies.
    const auto dictation = app->try_state<DictationAppState>();
    // Each service is passed on as the state has it. Only the front application comes from the
    // dictation layers, so it alone is null when they are absent.
    auto desktop = std::make_shared<actions::selection::CaptureDesktopText>(
        actions::selection::CaptureServices{
            .clipboard = app->try_state<clipboard::Clipboard>(),
            .input = app->try_state<input_synthesis::InputSynthesisState>(),
            .front_app = dictation ? dictation->app->front_app : nullptr});
    // The settings are copied anew at each call, so a change reaches a running conversation. The
    // closure uses the service without a check, so the settings service must be in the state
    // before the controller is made.
    return std::make_shared<convo::ConvoController>(convo::ConvoServices{
        .get_settings = [settings] { return settings::read_copy(*settings); },
        .secrets = std::move(secrets),
        .desktop = std::move(desktop),
        .dialogs = app->try_state<dialogs::Dialogs>(),
        .audio = std::make_shared<platform::audio::PulseAudioHost>(),
        .helper = convo::helper_options_from_environment(),
    });
}

void register_convo_commands(const shell::AppHandle& app, platform::CommandDispatcher& dispatcher) {
    auto controller = app->try_state<convo::ConvoController>();
    // Without a controller the family is left out with a warning; nothing is registered halfway.
    if (!controller) {
        log::warn(kRootLogTarget,
                  "The conversation commands were not registered: there is no controller");
        return;
    }
    report_registration("conversation",
                        convo::register_convo_commands(dispatcher, std::move(controller)));
}

}  // namespace wim_dax::app
