/*
 * Routes each word-list command to a settings field. The public functions differ only in the field
 * and value type they pass to one shared template, which hands both to `store_setting` with the
 * settings service and the event sink. Registration ties each declared command name to its
 * function, and errors from storing or registering go back to the caller unchanged.
 */
#include "commands/word_lists/word_list_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "settings/field/custom_filler_words.h"
#include "settings/field/custom_words.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/tone_definitions.h"

namespace wim_dax::commands::word_lists {

namespace declared = command_frame::declarations;

namespace {

using settings::AppSettings;

// `T` is deduced from the field and from the value, so the two must agree exactly; a list of the
// wrong element type fails to compile instead of being converted.
template <typename T>
Result store(const WordListServices& services, command_frame::settings_frame::SettingField<T> field,
             T value) {
    return command_frame::settings_frame::store_setting(services.settings, services.events, field,
                                                        std::move(value));
}

}  // namespace

Result update_custom_words(const WordListServices& services, std::vector<std::string> words) {
    return store(services, settings::field::custom_words, std::move(words));
}

// Here `T` is the optional itself, so no value and an empty list stay two different things all the
// way to the store.
Result change_custom_filler_words_setting(const WordListServices& services,
                                          std::optional<std::vector<std::string>> words) {
    return store(services, settings::field::custom_filler_words, std::move(words));
}

Result update_personal_dictionary(const WordListServices& services,
                                  std::vector<settings::DictionaryEntry> entries) {
    return store(services, settings::field::personal_dictionary, std::move(entries));
}

Result update_tone_definitions(const WordListServices& services,
                               std::vector<settings::ToneDefinition> definitions) {
    return store(services, settings::field::tone_definitions, std::move(definitions));
}

std::expected<void, std::string> register_word_list_commands(
    platform::CommandDispatcher& dispatcher, const WordListServices& services) {
    using command_frame::settings_frame::setting_command;
    const auto& s = services;
    // The second template argument of each entry repeats the type of its function's last
    // parameter, so change the two together.
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            setting_command<declared::update_custom_words, std::vector<std::string>>(
                s, update_custom_words),
            setting_command<declared::change_custom_filler_words_setting,
                            std::optional<std::vector<std::string>>>(
                s, change_custom_filler_words_setting),
            setting_command<declared::update_personal_dictionary,
                            std::vector<settings::DictionaryEntry>>(s, update_personal_dictionary),
            setting_command<declared::update_tone_definitions,
                            std::vector<settings::ToneDefinition>>(s, update_tone_definitions),
        });
}

}  // namespace wim_dax::commands::word_lists
