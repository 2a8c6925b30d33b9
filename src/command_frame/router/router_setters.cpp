/*
 * Registers the commands that each write one settings field. The handwritten setters pass a bool
 * straight on or first turn text into an enum variant, while fields with a declared setter get a
 * generated one. Accepted values of both kinds go through `store`, which makes the change with
 * `apply_setting_change`. `register_router_setters` gathers the setters in one table and adds it
 * to the dispatcher.
 */
#include "command_frame/router/router_setters.h"

#include <type_traits>
#include <utility>

#include <fmt/core.h>

#include "command_frame/router/setting_setters.h"
#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "settings/app_settings.h"

namespace wim_dax::command_frame::router {

namespace declared = command_frame::declarations;

namespace {

using settings::AppSettings;
using Services = RouterSetterServices;

// This file registers a setter for every declared field, so it compiles the record anyway and
// names the fields as its members.
template <typename T>
SetterResult store(const Services& services, T AppSettings::*field, T value) {
    // `T` is deduced from both the member and the value, so a value of another type does not
    // compile. The change assigns this one field and leaves the rest of the record alone.
    return command_frame::settings_frame::apply_setting_change(
        services.settings, services.events, {.change = [&](AppSettings& s) { s.*field = value; }});
}

// The variant stored exactly as `text`, else `refusal` with the text quoted as it came.
template <settings::SettingsEnum E>
SetterResult store_mode(const Services& services, E AppSettings::*field, const std::string& text,
                        std::string_view refusal) {
    // The refusal text is built before the parse: `loud` with the prefix "Invalid TTS readback
    // mode" gives "Invalid TTS readback mode 'loud'".
    auto value = command_frame::settings_frame::strict_enum_setting<E>(
        text, fmt::format("{} '{}'", refusal, text));
    // Returning here means `store` is not reached with a refused text, so the setting keeps its
    // value.
    if (!value) {
        return std::unexpected(value.error());
    }
    return store(services, field, *value);
}

// The declared setter of `field`, when `row` has one.
template <const declarations::CommandRow& row, auto field>
void add_declared_setter(settings_frame::CommandTable& table, const Services& services) {
    // An empty argument list marks a field without a declared setter. The test is made at compile
    // time, so nothing is added to the table for such a field.
    if constexpr (!row.arguments.empty()) {
        using T = std::remove_cvref_t<decltype(std::declval<AppSettings&>().*field)>;
        // The lambda keeps a reference to `services`, not a copy, so the object given to
        // `register_router_setters` must live as long as these handlers can be called.
        table.push_back(settings_frame::one_argument<row, T>(
            [&services](T value) { return store(services, field, std::move(value)); }));
    }
}

}  // namespace

SetterResult change_ptt_setting(const Services& services, bool enabled) {
    return store(services, &AppSettings::push_to_talk, enabled);
}

// The enum type comes from the field, so the accepted texts need no list here; the same holds for
// the text setters below.
SetterResult change_translation_output_mode_setting(const Services& services,
                                                    const std::string& mode) {
    return store_mode(services, &AppSettings::translation_output_mode, mode,
                      "Invalid translation output mode");
}

SetterResult change_selection_translation_destination_mode_setting(const Services& services,
                                                                   const std::string& mode) {
    return store_mode(services, &AppSettings::selection_translation_destination_mode, mode,
                      "Invalid selection translation destination");
}

SetterResult change_tts_auto_readback_mode_setting(const Services& services,
                                                   const std::string& mode) {
    return store_mode(services, &AppSettings::tts_auto_readback_mode, mode,
                      "Invalid TTS readback mode");
}

SetterResult change_tts_auto_readback_scope_setting(const Services& services,
                                                    const std::string& scope) {
    return store_mode(services, &AppSettings::tts_auto_readback_scope, scope,
                      "Invalid TTS readback scope");
}

SetterResult change_tts_readback_text_mode_setting(const Services& services,
                                                   const std::string& mode) {
    return store_mode(services, &AppSettings::tts_readback_text_mode, mode,
                      "Invalid TTS readback text mode");
}

std::expected<void, std::string> register_router_setters(platform::CommandDispatcher& dispatcher,
                                                         const Services& services) {
    using command_frame::settings_frame::setting_command;
    using Text = std::string;
    const Services& s = services;
    settings_frame::CommandTable table = {
        setting_command<declared::change_ptt_setting, bool>(s, change_ptt_setting),
        setting_command<declared::change_translation_output_mode_setting, Text>(
            s, change_translation_output_mode_setting),
        setting_command<declared::change_selection_translation_destination_mode_setting, Text>(
            s, change_selection_translation_destination_mode_setting),
        setting_command<declared::change_tts_auto_readback_mode_setting, Text>(
            s, change_tts_auto_readback_mode_setting),
        setting_command<declared::change_tts_auto_readback_scope_setting, Text>(
            s, change_tts_auto_readback_scope_setting),
        setting_command<declared::change_tts_readback_text_mode_setting, Text>(
            s, change_tts_readback_text_mode_setting),
    };
// Expands once per entry of the fields list. The entry's name picks both the setter row and the
// `AppSettings` member, so a field without a row of the same name does not compile; the entry's
// other arguments are ignored here.
#define WIM_DAX_SETTING(name, ...) \
    add_declared_setter<setting_setters::rows::name, &AppSettings::name>(table, s);
#include "settings/app_settings_fields.def"
    return settings_frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::command_frame::router
