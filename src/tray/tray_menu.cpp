/*
 * Builds the tray menu as plain data from the state, the translated labels and whether a meeting
 * is being recorded. The entries shared by both layouts are made first, then one of two fixed
 * lists is returned. The ids are what a click is recognised by, so they stay the same in all
 * languages.
 */
#include "tray/tray_menu.h"

namespace wim_dax::tray {
namespace {

platform::tray::TrayMenuEntry item(std::string id, std::string label,
                                   std::string accelerator = {}) {
    return {.id = std::move(id), .label = std::move(label), .accelerator = std::move(accelerator)};
}

platform::tray::TrayMenuEntry separator() {
    return {.enabled = false, .separator = true};
}

}  // namespace

platform::tray::TrayMenuModel build_tray_menu(TrayIconState state, const TrayLabels& labels,
                                              bool meeting_recording) {
    // Command is Control on this desktop.
    const platform::tray::TrayMenuEntry settings =
        item("navigate_settings", labels.settings, "Ctrl+,");
    const platform::tray::TrayMenuEntry copy =
        item("copy_last_transcript", labels.copy_last_transcript);
    const platform::tray::TrayMenuEntry quit = item("quit", labels.quit, "Ctrl+Q");
    // `TrayLabels` has no text for this entry, so its label is the same in all languages.
    platform::tray::TrayMenuEntry stop_meeting = item("stop_meeting", "Stop meeting recording");
    // The entry is disabled, not left out, when no meeting is recorded, so the items below it keep
    // their places.
    stop_meeting.enabled = meeting_recording;

    // Recording and Transcribing share this layout, where cancel takes the place of start.
    if (state != TrayIconState::Idle) {
        return {item("cancel", labels.cancel),
                stop_meeting,
                separator(),
                copy,
                settings,
                separator(),
                quit};
    }
    return {item("start_recording", labels.start_recording),
            stop_meeting,
            copy,
            item("speak_selected", labels.speak_selected),
            separator(),
            item("navigate_dictate", labels.dictate),
            item("navigate_refine", labels.refine),
            item("navigate_listen", labels.listen),
            separator(),
            settings,
            separator(),
            quit};
}

}  // namespace wim_dax::tray
