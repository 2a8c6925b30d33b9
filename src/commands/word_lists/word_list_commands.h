#pragma once

// The lists that shape dictated text: custom words, filler words, the personal dictionary and
// tone definitions, each replaced whole as the page sends it, and the app-aware tone switch.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::word_lists {

struct WordListServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
};

using Result = std::expected<void, std::string>;

Result update_custom_words(const WordListServices& services, std::vector<std::string> words);
// None brings back the built-in filler words; a list, an empty one too, replaces them.
Result change_custom_filler_words_setting(const WordListServices& services,
                                          std::optional<std::vector<std::string>> words);
Result update_personal_dictionary(const WordListServices& services,
                                  std::vector<settings::DictionaryEntry> entries);
Result update_tone_definitions(const WordListServices& services,
                               std::vector<settings::ToneDefinition> definitions);

// The four commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_word_list_commands(
    platform::CommandDispatcher& dispatcher, const WordListServices& services);

}  // namespace wim_dax::commands::word_lists
