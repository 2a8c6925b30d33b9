#include "commands/history/entry_file_commands.h"

#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "history/markdown_retry.h"
#include "platform/text/utf8.h"

namespace wim_dax::commands::history {
namespace {

namespace store = wim_dax::history;

std::expected<store::HistoryEntry, std::string> existing_entry(const store::HistoryManager& manager,
                                                               std::int64_t id) {
    auto entry = manager.get_entry(id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    if (!*entry) {
        return std::unexpected(fmt::format("History entry not found: {}", id));
    }
    return std::move(**entry);
}

// The completed export's file, checked in the order the page explains a refusal.
std::expected<std::filesystem::path, std::string> completed_export(
    const store::HistoryEntry& entry) {
    if (entry.markdown_export_status != store::MarkdownExportStatus::Complete) {
        return std::unexpected(
            std::string("This history entry does not have a completed Markdown export."));
    }
    if (!entry.markdown_export_path) {
        return std::unexpected(std::string("The completed export has no saved file path."));
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*entry.markdown_export_path, ec)) {
        return std::unexpected(std::string("The exported Markdown file could not be found."));
    }
    return std::filesystem::path(*entry.markdown_export_path);
}

}  // namespace

std::expected<std::string, std::string> get_audio_file_path(const store::HistoryManager& manager,
                                                            const std::string& file_name) {
    const auto path = manager.recording_path(file_name);
    if (!path || !text::is_valid_utf8(path->string())) {
        return std::unexpected(std::string("Invalid file path"));
    }
    return path->string();
}

std::expected<void, std::string> reveal_history_recording_in_folder(
    const store::HistoryManager& manager, opener::Opener& opener, const std::string& file_name) {
    const auto path = manager.recording_path(file_name);
    std::error_code ec;
    if (!path || !std::filesystem::exists(*path, ec)) {
        return std::unexpected(fmt::format("Recording file not found: {}", file_name));
    }
    if (auto revealed = opener.reveal_path(*path); !revealed) {
        return std::unexpected(fmt::format("Failed to reveal recording: {}", revealed.error()));
    }
    return {};
}

std::expected<void, std::string> retry_history_markdown_export(const store::HistoryManager& manager,
                                                               std::int64_t id) {
    auto entry = existing_entry(manager, id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    return store::retry_failed_markdown_exports(manager, *entry);
}

std::expected<void, std::string> reveal_history_markdown_export(
    const store::HistoryManager& manager, opener::Opener& opener, std::int64_t id) {
    auto entry = existing_entry(manager, id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    auto path = completed_export(*entry);
    if (!path) {
        return std::unexpected(path.error());
    }
    if (auto revealed = opener.reveal_path(*path); !revealed) {
        return std::unexpected(
            fmt::format("Could not reveal Markdown export: {}", revealed.error()));
    }
    return {};
}

}  // namespace wim_dax::commands::history
