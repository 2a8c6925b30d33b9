#pragma once

// Phrase keys (snippets): the whole list replaced after its checks, and the JSON import and
// export of the text rules.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::snippets {

struct SnippetServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
};

inline constexpr std::size_t kMaxPhraseKeys = 1000;

// At most 1,000 entries; each with a trigger and an expansion that are not blank, at most 60
// and 4,000 characters, and only supported variables. Stored exactly as sent.
std::expected<void, std::string> update_snippets(const SnippetServices& services,
                                                 std::vector<settings::Snippet> snippets);
// The number of phrase keys the JSON text added.
std::expected<std::size_t, std::string> import_snippets(const SnippetServices& services,
                                                        const std::string& json);
std::expected<std::string, std::string> export_snippets(const SnippetServices& services);

// The three commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_snippet_commands(platform::CommandDispatcher& dispatcher,
                                                           const SnippetServices& services);

}  // namespace wim_dax::commands::snippets
