/*
 * Puts four setting commands on the dispatcher and routes each to the service that applies it. The
 * overlay commands receive a target assembled from the app's current state, and the tray commands
 * go through the tray controller or, without a tray, straight to the settings. Services are looked
 * up when a command runs and not at registration, so a command issued before the settings exist,
 * or after the app has ended, returns an error.
 */
#include "app/overlay_tray_commands.h"
#include "app/command_registration.h"

#include "app/app_main_thread.h"
#include "app/log_targets.h"
#include "app/tray.h"
#include "command_frame/settings_frame/command_table.h"
#include "overlay/overlay_setting_commands.h"
#include "platform/log/log.h"
#include "settings/field/app_language.h"
#include "settings/field/show_tray_icon.h"
#include "settings/settings_service.h"

namespace wim_dax::app {

namespace declared = command_frame::declarations;

namespace {

using command_frame::settings_frame::one_argument;
using WeakApp = std::weak_ptr<shell::App>;

// The target of the overlay setters as the application holds it now.
template <typename Operation>
std::expected<void, std::string> with_overlay(const WeakApp& weak, Operation operation) {
    // The strong pointer keeps the app alive until the operation has returned. A missing app and
    // missing settings give the same error.
    const auto app = weak.lock();
    const auto settings = app ? app->try_state<settings::SettingsService>() : nullptr;
    if (!settings)
        return std::unexpected("The application is not ready yet.");
    // This adapter, the app and the settings are locals that stay in scope until the operation
    // returns, which keeps alive what the target is built from. The overlay itself may be null.
    AppMainThread main_thread(weak);
    return operation(
        overlay::OverlaySettingTarget{.settings = *settings,
                                      .events = app->events(),
                                      .main_thread = main_thread,
                                      .overlay = app->try_state<overlay::RecordingOverlay>()});
}

// Through the tray, which follows the change at once; without one (headless) the setting is
// only stored.
template <typename Operation, typename Store>
std::expected<void, std::string> with_tray(const WeakApp& weak, Operation operation, Store store) {
    const auto app = weak.lock();
    const auto settings = app ? app->try_state<settings::SettingsService>() : nullptr;
    if (!settings)
        return std::unexpected("The application is not ready yet.");
    // Exactly one of the two callables runs: the operation when a tray is registered, the store
    // otherwise. A new tray command therefore has to supply both, or the setting would be lost in
    // one kind of run.
    if (const auto tray = app->try_state<DesktopTray>()) {
        return operation(app, *tray->controller);
    }
    // The callback itself always succeeds, so an error returned here comes from the settings
    // service.
    return settings->try_update_settings([&](settings::AppSettings& s) {
        store(s);
        return std::expected<void, std::string>();
    });
}

}  // namespace

void register_overlay_tray_commands(const shell::AppHandle& app,
                                    platform::CommandDispatcher& dispatcher) {
    // The dispatcher keeps the handlers, so they hold the app weakly and do not prolong its life.
    const WeakApp weak = app;
    auto added = command_frame::settings_frame::add_commands(
        dispatcher,
        {one_argument<declared::change_overlay_position_setting, std::string>(
             [weak](std::string position) {
                 // Capturing by reference is enough because with_overlay calls the lambda before
                 // it returns, while the handler's own argument still exists.
                 return with_overlay(weak, [&](const auto& target) {
                     return overlay::change_overlay_position_setting(target, position);
                 });
             }),
         one_argument<declared::change_recording_overlay_style_setting, std::string>(
             [weak](std::string style) {
                 return with_overlay(weak, [&](const auto& target) {
                     return overlay::change_recording_overlay_style_setting(target, style);
                 });
             }),
         one_argument<declared::change_show_tray_icon_setting, bool>([weak](bool enabled) {
             // Both lambdas capture the new value by reference, and with_tray runs the chosen one
             // before this handler returns.
             return with_tray(
                 weak,
                 [&](const auto& app, auto& tray) {
                     return tray::change_show_tray_icon_setting(app, tray, enabled);
                 },
                 [&](auto& s) { settings::field::show_tray_icon(s) = enabled; });
         }),
         one_argument<declared::change_app_language_setting, std::string>(
             [weak](std::string language) {
                 return with_tray(
                     weak,
                     [&](const auto& app, auto& tray) {
                         return tray::change_app_language_setting(app, tray, language);
                     },
                     [&](auto& s) { settings::field::app_language(s) = language; });
             })});
    report_registration("overlay and tray setting", added);
}

}  // namespace wim_dax::app
