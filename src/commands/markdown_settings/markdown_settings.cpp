#include "commands/markdown_settings/markdown_settings.h"

#include <filesystem>

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "history/markdown_export.h"
#include "history/markdown_retry.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/markdown_export_content_source.h"
#include "settings/field/markdown_export_dir.h"
#include "settings/field/markdown_export_enabled.h"
#include "settings/field/markdown_export_min_words.h"

namespace wim_dax::commands::markdown_settings {

namespace declared = command_frame::declarations;

namespace {

using settings::AppSettings;

Result write(const MarkdownSettingsServices& services, std::function<void(AppSettings&)> change) {
    return command_frame::settings_frame::apply_setting_change(services.settings, services.events,
                                                               {.change = std::move(change)});
}

Result store_flag(const MarkdownSettingsServices& services,
                  command_frame::settings_frame::SettingField<bool> field, bool value) {
    return command_frame::settings_frame::store_setting(services.settings, services.events, field,
                                                        value);
}

bool is_existing_folder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

Result change_markdown_export_enabled_setting(const MarkdownSettingsServices& services,
                                              bool enabled) {
    const auto folder = settings::field::markdown_export_dir(services.settings);
    if (enabled && !folder) {
        return std::unexpected(
            std::string("Choose an export folder before enabling Markdown export."));
    }
    if (enabled) {
        if (auto trusted = history::check_markdown_export_folder(*folder); !trusted) {
            return trusted;
        }
    }
    return store_flag(services, settings::field::markdown_export_enabled, enabled);
}

Result change_markdown_export_dir_setting(const MarkdownSettingsServices& services,
                                          const std::optional<std::string>& path) {
    if (path) {
        if (!path->starts_with('/')) {
            return std::unexpected(
                std::string("Choose an absolute folder path for Markdown export."));
        }
        if (!is_existing_folder(*path)) {
            return std::unexpected(
                std::string("The selected Markdown export folder is unavailable."));
        }
        if (auto trusted = history::check_markdown_export_folder(*path); !trusted) {
            return trusted;
        }
    }
    if (auto cleared = history::clear_markdown_export_bookmark(); !cleared) {
        return cleared;
    }
    return write(services, [&](AppSettings& s) {
        if (path) {
            settings::field::markdown_export_dir(s) = std::filesystem::path(*path);
        } else {
            settings::field::markdown_export_dir(s).reset();
            settings::field::markdown_export_enabled(s) = false;
        }
    });
}

Result change_markdown_export_min_words_setting(const MarkdownSettingsServices& services,
                                                std::uint64_t min_words) {
    const auto value =
        command_frame::settings_frame::clamp_setting<std::uint64_t>(min_words, 1, 1000);
    return write(services,
                 [&](AppSettings& s) { settings::field::markdown_export_min_words(s) = value; });
}

Result change_markdown_export_content_source_setting(const MarkdownSettingsServices& services,
                                                     const std::string& source) {
    const std::string normalised = text::to_lower_ascii(text::trim(source));
    auto value =
        command_frame::settings_frame::strict_enum_setting<settings::MarkdownExportContentSource>(
            normalised, "Invalid Markdown export content source '" + normalised + "'");
    if (!value) {
        return std::unexpected(value.error());
    }
    return write(services, [&](AppSettings& s) {
        settings::field::markdown_export_content_source(s) = *value;
    });
}

std::expected<void, std::string> register_markdown_settings_commands(
    platform::CommandDispatcher& dispatcher, const MarkdownSettingsServices& services) {
    using command_frame::settings_frame::setting_command;
    const auto& s = services;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            setting_command<declared::change_markdown_export_enabled_setting, bool>(
                s, change_markdown_export_enabled_setting),
            setting_command<declared::change_markdown_export_dir_setting,
                            std::optional<std::string>>(s, change_markdown_export_dir_setting),
            setting_command<declared::change_markdown_export_min_words_setting, std::uint64_t>(
                s, change_markdown_export_min_words_setting),
            setting_command<declared::change_markdown_export_content_source_setting, std::string>(
                s, change_markdown_export_content_source_setting),
        });
}

}  // namespace wim_dax::commands::markdown_settings
