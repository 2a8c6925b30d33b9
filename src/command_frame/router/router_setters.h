#pragma once

// The setters the router answers itself, and those that follow from the settings' declarations
// (setting_setters.h): each changes one field of the settings, writes the record (which
// announces `settings-changed`, also for an unchanged value) and answers null. A mode name that
// is not exactly one of the field's stored names is refused with its own sentence, and nothing
// is written.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::command_frame::router {

struct RouterSetterServices {
    settings::SettingsService& settings;
    platform::EventSink& events;
};

using SetterResult = std::expected<void, std::string>;

SetterResult change_ptt_setting(const RouterSetterServices& services, bool enabled);
SetterResult change_translation_output_mode_setting(const RouterSetterServices& services,
                                                    const std::string& mode);
SetterResult change_selection_translation_destination_mode_setting(
    const RouterSetterServices& services, const std::string& mode);
SetterResult change_tts_auto_readback_mode_setting(const RouterSetterServices& services,
                                                   const std::string& mode);
SetterResult change_tts_auto_readback_scope_setting(const RouterSetterServices& services,
                                                    const std::string& scope);
SetterResult change_tts_readback_text_mode_setting(const RouterSetterServices& services,
                                                   const std::string& mode);

// The twelve commands above; `services` must outlive the dispatcher's use of them.
std::expected<void, std::string> register_router_setters(platform::CommandDispatcher& dispatcher,
                                                         const RouterSetterServices& services);

}  // namespace wim_dax::command_frame::router
