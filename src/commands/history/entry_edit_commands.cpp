#include "commands/history/entry_edit_commands.h"

#include "history/titles.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::commands::history {
namespace {

namespace store = wim_dax::history;

constexpr std::string_view kLogTarget = "wim_dax::commands::history";
// The database layer's text for a read that found no row.
constexpr std::string_view kNoRows = "Query returned no rows";
constexpr std::size_t kMaxUserTitleChars = 120;

std::expected<bool, std::string> read_saved(sqlite::Connection& connection, std::int64_t id) {
    auto row = connection.query_row("SELECT saved FROM transcription_history WHERE id = ?1", {id});
    if (!row) {
        return std::unexpected(row.error().message);
    }
    if (!*row) {
        return std::unexpected(std::string(kNoRows));
    }
    return (*row)->column_int64(0) != 0;
}

std::expected<store::DisplayTitle, std::string> derived_title(const store::HistoryManager& manager,
                                                              std::int64_t id) {
    auto entry = manager.get_entry(id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    if (!*entry) {
        return std::unexpected(std::string(kNoRows));
    }
    const auto& e = **entry;
    return store::generate_display_title(e.pasted_text, e.post_processed_text, e.transcription_text,
                                         e.duration_ms, e.timestamp);
}

}  // namespace

std::expected<void, std::string> toggle_history_entry_saved(const store::HistoryManager& manager,
                                                            std::int64_t id) {
    auto connection = manager.open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto saved = read_saved(*connection, id);
    if (!saved) {
        return std::unexpected(saved.error());
    }
    const bool now_saved = !*saved;
    auto updated = connection->execute("UPDATE transcription_history SET saved = ?1 WHERE id = ?2",
                                       {std::int64_t{now_saved ? 1 : 0}, id});
    if (!updated) {
        return std::unexpected(updated.error().message);
    }
    log::debug(kLogTarget, "Toggled saved status for entry {}: {}", id, now_saved);
    manager.announce_history_updated("Failed to emit history-updated event");
    return {};
}

std::expected<void, std::string> update_history_entry_transcription(
    const store::HistoryManager& manager, std::int64_t id, const std::string& text) {
    // A transcript written into an unfinished entry finishes it.
    auto updated = manager.execute(
        "UPDATE transcription_history SET transcription_text = ?1, transcription_status = ?2 "
        "WHERE id = ?3",
        {std::string_view(text), store::to_word(store::TranscriptionStatus::Complete), id});
    if (!updated) {
        return std::unexpected(updated.error());
    }
    log::debug(kLogTarget, "Updated transcription text for history entry {}", id);
    return {};
}

std::expected<void, std::string> update_history_entry_display_title(
    const store::HistoryManager& manager, std::int64_t id, const std::string& title) {
    const auto trimmed = text::trim(title);
    std::expected<store::DisplayTitle, std::string> next =
        trimmed.empty() ? derived_title(manager, id)
                        : store::DisplayTitle{store::truncate_title(trimmed, kMaxUserTitleChars),
                                              store::DisplayTitleSource::User};
    if (!next) {
        return std::unexpected(next.error());
    }
    auto updated = manager.execute(
        "UPDATE transcription_history SET display_title = ?1, display_title_source = ?2 "
        "WHERE id = ?3",
        {std::string_view(next->title), store::to_word(next->source), id});
    if (!updated) {
        return std::unexpected(updated.error());
    }
    manager.announce_history_updated("Failed to emit history-updated after display title update");
    return {};
}

}  // namespace wim_dax::commands::history
