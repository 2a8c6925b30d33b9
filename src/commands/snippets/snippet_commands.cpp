#include "commands/snippets/snippet_commands.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/app_settings.h"
#include "settings/field/snippets.h"
#include "text_rules/phrase_key_transfer.h"
#include "text_rules/phrase_key_validation.h"
#include "text_rules/settings_access.h"

namespace wim_dax::commands::snippets {

namespace declared = command_frame::declarations;

namespace {

using settings::Snippet;

// The text rules' view of the settings, written through the setting frame.
class FrameSettingsAccess final : public text_rules::SettingsAccess {
public:
    explicit FrameSettingsAccess(const SnippetServices& services) : services_(services) {}
    settings::AppSettings get_settings() override { return services_.settings.get_settings(); }
    std::expected<void, std::string> update_settings(
        const text_rules::SettingsChange& change) override {
        return services_.settings.try_update_settings(change);
    }

private:
    const SnippetServices& services_;
};

std::expected<void, std::string> check(const Snippet& snippet) {
    if (text::trim(snippet.trigger).empty() || text::trim(snippet.expansion).empty()) {
        return std::unexpected(std::string("Phrase Key triggers and expansions cannot be empty."));
    }
    if (text::char_count(snippet.trigger) > text_rules::kMaxTriggerChars ||
        text::char_count(snippet.expansion) > text_rules::kMaxExpansionChars) {
        return std::unexpected(
            fmt::format("Phrase Key '{}' exceeds the supported length limit.", snippet.trigger));
    }
    const auto unsupported = text_rules::find_unsupported_snippet_variables(snippet.expansion);
    if (!unsupported.empty()) {
        return std::unexpected(fmt::format("Phrase Key '{}' uses unsupported variable(s): {}",
                                           snippet.trigger, fmt::join(unsupported, ", ")));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> update_snippets(const SnippetServices& services,
                                                 std::vector<Snippet> snippets) {
    if (snippets.size() > kMaxPhraseKeys) {
        return std::unexpected(std::string("Phrase Key limit is 1,000 entries."));
    }
    for (const auto& snippet : snippets) {
        if (auto checked = check(snippet); !checked) {
            return checked;
        }
    }
    return command_frame::settings_frame::apply_setting_change(
        services.settings, services.events, {.change = [&](settings::AppSettings& s) {
            settings::field::snippets(s) = std::move(snippets);
        }});
}

std::expected<std::size_t, std::string> import_snippets(const SnippetServices& services,
                                                        const std::string& json) {
    FrameSettingsAccess access(services);
    return text_rules::import_snippets(access, json);
}

std::expected<std::string, std::string> export_snippets(const SnippetServices& services) {
    FrameSettingsAccess access(services);
    return text_rules::export_snippets(access);
}

std::expected<void, std::string> register_snippet_commands(platform::CommandDispatcher& dispatcher,
                                                           const SnippetServices& services) {
    using command_frame::settings_frame::setting_command;
    const auto* s = &services;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            setting_command<declared::update_snippets, std::vector<Snippet>>(services,
                                                                             update_snippets),
            setting_command<declared::import_snippets, std::string>(services, import_snippets),
            command_frame::settings_frame::no_argument<declared::export_snippets>(
                [s] { return export_snippets(*s); }),
        });
}

}  // namespace wim_dax::commands::snippets
