#pragma once

// The settings of the automatic Markdown export of history entries. Export is on only while a
// folder is set; changing or removing the folder forgets the old folder's authorization.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::markdown_settings {

struct MarkdownSettingsServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
};

using Result = std::expected<void, std::string>;

Result change_markdown_export_enabled_setting(const MarkdownSettingsServices& services,
                                              bool enabled);
// None removes the folder and switches export off; a text must be an absolute path of an
// existing folder and is stored as sent.
Result change_markdown_export_dir_setting(const MarkdownSettingsServices& services,
                                          const std::optional<std::string>& path);
// 0 becomes 1, anything above 1000 becomes 1000.
Result change_markdown_export_min_words_setting(const MarkdownSettingsServices& services,
                                                std::uint64_t min_words);
// Trimmed and lower-cased, then "final" or "raw".
Result change_markdown_export_content_source_setting(const MarkdownSettingsServices& services,
                                                     const std::string& source);

// The four commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_markdown_settings_commands(
    platform::CommandDispatcher& dispatcher, const MarkdownSettingsServices& services);

}  // namespace wim_dax::commands::markdown_settings
