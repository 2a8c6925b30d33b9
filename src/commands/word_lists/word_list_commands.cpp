#include "commands/word_lists/word_list_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "settings/app_settings.h"

namespace wim_dax::commands::word_lists {
namespace {

using settings::AppSettings;

template <typename T>
Result store(const WordListServices& services, T AppSettings::*field, T value) {
    return command_frame::settings_frame::store_setting(services.settings, services.events, field,
                                                        std::move(value));
}

}  // namespace

Result update_custom_words(const WordListServices& services, std::vector<std::string> words) {
    return store(services, &AppSettings::custom_words, std::move(words));
}

Result change_custom_filler_words_setting(const WordListServices& services,
                                          std::optional<std::vector<std::string>> words) {
    return store(services, &AppSettings::custom_filler_words, std::move(words));
}

Result update_personal_dictionary(const WordListServices& services,
                                  std::vector<settings::DictionaryEntry> entries) {
    return store(services, &AppSettings::personal_dictionary, std::move(entries));
}

Result update_tone_definitions(const WordListServices& services,
                               std::vector<settings::ToneDefinition> definitions) {
    return store(services, &AppSettings::tone_definitions, std::move(definitions));
}

Result change_app_aware_tone_enabled_setting(const WordListServices& services, bool enabled) {
    return store(services, &AppSettings::app_aware_tone_enabled, enabled);
}

std::expected<void, std::string> register_word_list_commands(
    platform::CommandDispatcher& dispatcher, const WordListServices& services) {
    using command_frame::settings_frame::setting_command;
    const auto& s = services;
    return command_frame::settings_frame::add_commands(
        dispatcher, {
                        setting_command<std::vector<std::string>>("update_custom_words", "words", s,
                                                                  update_custom_words),
                        setting_command<std::optional<std::vector<std::string>>>(
                            "change_custom_filler_words_setting", "words", s,
                            change_custom_filler_words_setting),
                        setting_command<std::vector<settings::DictionaryEntry>>(
                            "update_personal_dictionary", "entries", s, update_personal_dictionary),
                        setting_command<std::vector<settings::ToneDefinition>>(
                            "update_tone_definitions", "definitions", s, update_tone_definitions),
                        setting_command<bool>("change_app_aware_tone_enabled_setting", "enabled", s,
                                              change_app_aware_tone_enabled_setting),
                    });
}

}  // namespace wim_dax::commands::word_lists
