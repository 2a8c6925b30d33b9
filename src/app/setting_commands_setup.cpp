/*
 * Builds one block holding the services of every settings area, stores it in the application
 * state, and then registers the areas one after another on the dispatcher. The area structs are
 * filled from dereferenced pointers, so the block also carries the owners of those objects.
 * Everything hangs on the order: look up or replace the dependencies, build the block, store it,
 * and only then register, because the handlers refer into it. What may change or appear later,
 * such as the recorder or the token, is passed as a callback and looked up when it is called.
 */
#include "app/setting_commands_setup.h"
#include "app/command_registration.h"

#include "app/log_targets.h"
#include "app/telemetry.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "command_frame/router/router_setters.h"
#include "commands/general_settings/general_settings.h"
#include "commands/markdown_settings/markdown_settings.h"
#include "commands/prompts/prompt_commands.h"
#include "commands/provider_keys/provider_key_commands.h"
#include "commands/screen_context_settings/screen_context_settings.h"
#include "commands/snippets/snippet_commands.h"
#include "commands/speech_settings/speech_settings.h"
#include "commands/word_lists/word_list_commands.h"
#include "models/sidecar/hugging_face_token.h"
#include "platform/autostart/autostart.h"
#include "platform/log/log.h"
#include "settings/app_settings.h"
#include "settings/settings_service.h"
#include "story_studio/creative_audio/creative_audio_commands.h"

namespace wim_dax::app {
namespace {

namespace commands = wim_dax::commands;

// Every area's services, held as long as the application: the commands keep references.
struct SettingCommandServices {
    // These three owners keep alive what the structs below are built from. They are declared first
    // because members are destroyed in reverse order: the structs go before the objects they refer
    // to.
    std::shared_ptr<settings::SettingsService> settings_owner;
    std::shared_ptr<secrets::SecretStore> secrets_owner;
    std::shared_ptr<autostart::Autostart> autostart_owner;
    commands::speech_settings::SpeechSettingsServices speech;
    commands::prompts::PromptServices prompts;
    commands::word_lists::WordListServices word_lists;
    commands::snippets::SnippetServices snippets;
    commands::provider_keys::ProviderKeyServices provider_keys;
    commands::general_settings::GeneralSettingsServices general;
    commands::screen_context_settings::ScreenContextServices screen_context;
    commands::markdown_settings::MarkdownSettingsServices markdown;
    command_frame::router::RouterSetterServices router;
    story_studio::creative_audio::CreativeAudioServices creative_audio;
};

}  // namespace

// Both the settings service and the secret store must exist; a missing login-item service is
// replaced instead. The settings service has to be in the application state before this call.
void register_setting_commands(const shell::AppHandle& app, platform::CommandDispatcher& dispatcher,
                               std::shared_ptr<secrets::SecretStore> secrets,
                               models::ModelServices storage) {
    auto settings = app->try_state<settings::SettingsService>();
    auto autostart = app->try_state<autostart::Autostart>();
    // The general area dereferences this pointer, so it needs an object even where the state holds
    // none.
    if (!autostart) {
        autostart = std::make_shared<autostart::HeadlessAutostart>();
    }
    // Returning here leaves the dispatcher without any command of these areas and stores no block.
    if (!settings || !secrets) {
        return;
    }
    platform::EventSink& events = app->events();
    // The block ends up in the application state. A strong handle inside its callback would close
    // a ring, application to block to callback to application, and none of them would be freed.
    const std::weak_ptr<shell::App> weak = app;
    auto services = std::make_shared<SettingCommandServices>(SettingCommandServices{
        .settings_owner = settings,
        .secrets_owner = secrets,
        .autostart_owner = autostart,
        .speech =
            {.settings = *settings,
             .events = events,
             .recording_manager =
                 [weak] {
                     // Looked up at each call, so a recorder registered after this function is
                     // still found. The caller gets null when the application is gone or has no
                     // recorder yet.
                     const auto app = weak.lock();
                     return app ? app->try_state<audio_toolkit::recording::AudioRecordingManager>()
                                : nullptr;
                 },
             .storage = std::move(storage)},
        .prompts = {.settings = *settings, .events = events, .now_ms = {}},
        .word_lists = {.settings = *settings, .events = events},
        .snippets = {.settings = *settings, .events = events},
        .provider_keys = {.settings = *settings, .events = events, .secrets = *secrets},
        .general = {.settings = *settings,
                    .events = events,
                    .autostart = *autostart,
                    .usage_analytics = usage_analytics_enabled,
                    .record_usage_metric = start_usage_metrics_worker},
        .screen_context = {.settings = *settings, .events = events},
        .markdown = {.settings = *settings, .events = events},
        .router = {.settings = *settings, .events = events},
        .creative_audio = {.settings = *settings,
                           .events = events,
                           // The command waits for its thread (see the services).
                           .start_thread = threads::spawn_detached,
                           .hugging_face_token = [secrets]() -> std::optional<std::string> {
                               // Resolved anew at each call, so a token stored later counts
                               // without a restart. The callback holds its own share of the store.
                               const auto found =
                                   models::sidecar::resolve_hugging_face_token(secrets.get());
                               return found ? std::optional(found->token) : std::nullopt;
                           }},
    });
    // Stored before the first registration: the local pointer ends with this function, and the
    // state's share then keeps the references valid.
    app->manage(services);
    // Each result goes straight to the report, and the next area is registered whatever the result
    // was.
    report_registration(
        "speech setting",
        commands::speech_settings::register_speech_settings_commands(dispatcher, services->speech));
    report_registration("prompt",
                        commands::prompts::register_prompt_commands(dispatcher, services->prompts));
    report_registration("word list", commands::word_lists::register_word_list_commands(
                                         dispatcher, services->word_lists));
    report_registration("phrase key", commands::snippets::register_snippet_commands(
                                          dispatcher, services->snippets));
    report_registration("provider key", commands::provider_keys::register_provider_key_commands(
                                            dispatcher, services->provider_keys));
    report_registration("general setting",
                        commands::general_settings::register_general_settings_commands(
                            dispatcher, services->general));
    report_registration(
        "screen context setting",
        commands::screen_context_settings::register_screen_context_settings_commands(
            dispatcher, services->screen_context));
    report_registration("router setting", command_frame::router::register_router_setters(
                                              dispatcher, services->router));
    report_registration("Markdown setting",
                        commands::markdown_settings::register_markdown_settings_commands(
                            dispatcher, services->markdown));
    report_registration("creative audio",
                        story_studio::creative_audio::register_creative_audio_commands(
                            dispatcher, services->creative_audio));
}

}  // namespace wim_dax::app
