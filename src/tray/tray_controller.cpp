/*
 * Keeps the tray icon and its menu in step with the application's state and carries out what the
 * user picks in the menu. update_tray_icon stores the new state, sets the image and rebuilds the
 * menu; a menu click comes back as an item id to handle_tray_menu_event, which passes it to a
 * callback in `parts_` or to a service looked up on the application. Services are fetched at each
 * use and may be absent, in which case the action is dropped. The two setting functions at the end
 * store a value and then bring the tray in line with it.
 */
#include "tray/tray_controller.h"

#include "actions/dictation/transcription_coordinator.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "history/history_manager.h"
#include "meeting_capture/meeting_manager.h"
#include "models/transcription_control.h"
#include "platform/clipboard/clipboard.h"
#include "platform/log/log.h"
#include "settings/field/app_language.h"
#include "settings/field/show_tray_icon.h"
#include "settings/field/update_checks_enabled.h"
#include "settings/settings_service.h"
#include "tray/tray_i18n.h"
#include "tray/tray_log.h"
#include "tray/tray_menu.h"

namespace wim_dax::tray {
namespace {

constexpr std::string_view kRootLogTarget = "wim_dax";
constexpr std::string_view kSignalLogTarget = "wim_dax::signal_handle";

// The text the user last received: what was pasted, else the refined text, else the raw one.
const std::string& delivered_text(const history::HistoryEntry& entry) {
    // Tests whether a text is set, not whether it has content: an empty pasted text is still
    // returned in place of the refined one.
    if (entry.pasted_text) {
        return *entry.pasted_text;
    }
    if (entry.post_processed_text) {
        return *entry.post_processed_text;
    }
    return entry.transcription_text;
}

}  // namespace

TrayController::TrayController(TrayParts parts) : parts_(std::move(parts)) {}

// Without a tray (none asked for, or no panel to show it) a state change has nothing to show:
// the state is kept, and the log says so only when debugging.
void TrayController::update_tray_icon(TrayIconState state) {
    // Stored before the host check, because change_app_language_setting later rebuilds the menu
    // from the stored state.
    store_tray_state(state);
    if (!parts_.host) {
        log::debug(kLogTarget, "Skipping tray icon update because no tray icon is registered");
        return;
    }
    // The appearance callback is optional; without it the icon for a dark appearance is chosen.
    const bool light = parts_.is_light_appearance && parts_.is_light_appearance();
    // With no usable image the old icon stays, and the menu below is still rebuilt for the new
    // state.
    if (const auto image = resolve_tray_icon_image(light, state)) {
        if (auto set = parts_.host->set_icon(*image); !set) {
            log::warn(kLogTarget, "Failed to update tray icon: {}", set.error());
        }
    }
    // No language is passed, so the menu takes the one in the settings.
    update_tray_menu(state, std::nullopt);
}

std::optional<std::filesystem::path> TrayController::resolve_tray_icon_image(
    bool light, TrayIconState state) const {
    if (!parts_.host) {
        return std::nullopt;
    }
    // The qualified name picks the free function; inside this member the bare name would find the
    // member itself.
    return tray::resolve_tray_icon_image(
        parts_.resolve_resource,
        [host = parts_.host](const std::filesystem::path& path) { return host->load_icon(path); },
        light, state);
}

// `language` lets a caller name a language instead of having it read from the settings. When it is
// unset and the application or its settings are gone, the labels are English.
void TrayController::update_tray_menu(TrayIconState state, std::optional<std::string> language) {
    if (!parts_.host) {
        log::debug(kLogTarget, "Skipping tray menu update because no tray icon is registered");
        return;
    }
    const auto app = parts_.app.lock();
    if (!language) {
        const auto settings = app ? app->try_state<settings::SettingsService>() : nullptr;
        language = settings ? settings::field::app_language(*settings) : std::string("en");
    }
    // Without the application no meeting counts as recording, so the menu can still be built.
    const bool meeting = app && meeting_capture::is_meeting_recording(*app);
    const platform::tray::TrayMenuModel menu =
        build_tray_menu(state, tray_menu_labels(*language), meeting);
    // A failure here is logged and goes no further, so the caller's state change stands.
    if (auto set = parts_.host->set_menu(menu); !set) {
        log::warn(kLogTarget, "Failed to build tray menu; keeping previous menu: {}", set.error());
    }
}

void TrayController::set_tray_visibility(bool visible) {
    if (!parts_.host) {
        log::debug(kLogTarget,
                   "Skipping tray visibility change because no tray icon is registered");
        return;
    }
    if (auto set = parts_.host->set_visible(visible); !set) {
        log::error(kLogTarget, "Failed to set tray visibility: {}", set.error());
        return;
    }
    log::info(kLogTarget, "Tray visibility set to: {}", visible);
}

void TrayController::handle_tray_menu_event(std::string_view item_id) {
    // The controller holds no lasting claim on the application; the lock keeps it for the length
    // of this handler. A click that arrives after it has gone does nothing.
    const auto app = parts_.app.lock();
    if (!app) {
        return;
    }
    // These ids must agree with the ones build_tray_menu gives its items. An id that matches no
    // branch is ignored without a log entry.
    if (item_id == "quit") {
        app->exit(0);
    } else if (item_id == "cancel") {
        // This callback, like those for stopping a meeting, speaking the selection and showing the
        // window, is called without a test, so `parts_` must come with them set.
        parts_.cancel_current_operation();
    } else if (item_id == "start_recording") {
        start_recording(app);
    } else if (item_id == "stop_meeting") {
        parts_.request_meeting_stop();
    } else if (item_id == "speak_selected") {
        parts_.speak_selection();
    } else if (item_id == "copy_last_transcript") {
        copy_last_transcript(app);
    } else if (item_id == "navigate_dictate") {
        navigate(app, "dictate");
    } else if (item_id == "navigate_refine") {
        navigate(app, "refine");
    } else if (item_id == "navigate_listen") {
        navigate(app, "listen");
    } else if (item_id == "navigate_settings" || item_id == "settings") {
        navigate(app, "settings");
    } else if (item_id == "unload_model") {
        unload_model(app);
    } else if (item_id == "check_updates") {
        check_updates(app);
    }
}

void TrayController::navigate(const shell::AppHandle& app, std::string_view page) {
    // The window is brought up before the event goes out. If the emit fails, the window is open
    // but stays on the page it had.
    parts_.show_main_window();
    if (auto sent = app->events().emit("navigate", std::string(page)); !sent) {
        log::error(kRootLogTarget, "Failed to emit navigate event for '{}': {}", page,
                   sent.error());
    }
}

void TrayController::start_recording(const shell::AppHandle& app) {
    // The coordinator may not be registered yet when the tray is already usable; the click is then
    // logged and dropped.
    const auto coordinator = app->try_state<actions::TranscriptionCoordinator>();
    if (!coordinator) {
        log::warn(kSignalLogTarget, "TranscriptionCoordinator not initialized");
        return;
    }
    coordinator->send_input("transcribe", "Tray", true, false);
}

void TrayController::copy_last_transcript(const shell::AppHandle& app) {
    const auto history = app->try_state<history::HistoryManager>();
    if (!history) {
        log::error(kLogTarget, "Failed to fetch last transcription entry: {}",
                   "the history is not available");
        return;
    }
    // The result has two layers: an outer error when the history could not be read, and an inner
    // empty value when it holds no entry. They are told apart because an empty history is only
    // worth a warning.
    auto latest = history->get_latest_entry();
    if (!latest) {
        log::error(kLogTarget, "Failed to fetch last transcription entry: {}", latest.error());
        return;
    }
    if (!*latest) {
        log::warn(kLogTarget, "No transcription history entries available for tray copy.");
        return;
    }
    const auto clipboard = app->try_state<clipboard::Clipboard>();
    if (!clipboard) {
        log::error(kLogTarget, "Failed to copy last transcript to clipboard: {}",
                   "the clipboard is not available");
        return;
    }
    // The first `*` opens the result and the second the entry; both were checked above. The text
    // copied is what the user received, so it can differ from the raw transcription.
    if (auto written = clipboard->write_text(delivered_text(**latest)); !written) {
        log::error(kLogTarget, "Failed to copy last transcript to clipboard: {}", written.error());
        return;
    }
    log::info(kLogTarget, "Copied last transcript to clipboard via tray.");
}

void TrayController::unload_model(const shell::AppHandle& app) {
    const auto transcription = app->try_state<models::TranscriptionControl>();
    // A missing service and a service with no model are treated alike: there is nothing to unload.
    if (!transcription || !transcription->get_current_model()) {
        log::warn(kLogTarget, "No model is currently loaded.");
        return;
    }
    (void)transcription->unload_model();
    log::info(kLogTarget, "Model unloaded via tray.");
}

void TrayController::check_updates(const shell::AppHandle& app) {
    const auto settings = app->try_state<settings::SettingsService>();
    // Tested again at the click, so a menu built earlier cannot start a check after the setting
    // was switched off. Missing settings count as off, and the window is not opened.
    if (!settings || !settings::field::update_checks_enabled(*settings)) {
        return;
    }
    // Shown before the event, as in `navigate`, so the user sees the window in which the check was
    // asked for.
    parts_.show_main_window();
    (void)app->events().emit("check-for-updates", nullptr);
}

std::expected<void, std::string> change_show_tray_icon_setting(const shell::AppHandle& app,
                                                               TrayController& tray, bool enabled) {
    std::expected<void, std::string> written;
    if (const auto settings = app->try_state<settings::SettingsService>()) {
        written = command_frame::settings_frame::update_settings(
            *settings,
            [enabled](settings::AppSettings& s) { settings::field::show_tray_icon(s) = enabled; });
    }
    // The icon follows `enabled` whether or not the write succeeded; the returned error concerns
    // the stored setting, while a failure to show or hide the icon is logged inside the call.
    tray.set_tray_visibility(enabled);
    return written;
}

std::expected<void, std::string> change_app_language_setting(const shell::AppHandle& app,
                                                             TrayController& tray,
                                                             const std::string& language) {
    std::expected<void, std::string> written;
    if (const auto settings = app->try_state<settings::SettingsService>()) {
        written = command_frame::settings_frame::update_settings(
            *settings,
            [&language](settings::AppSettings& s) { settings::field::app_language(s) = language; });
    }
    // The new language is handed over directly instead of being read back, so the labels change
    // even if the write failed. The stored state is reused because a change of language does not
    // alter what the tray is showing.
    tray.update_tray_menu(load_tray_state(), language);
    return written;
}

}  // namespace wim_dax::tray
