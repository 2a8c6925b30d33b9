// Row updates, read-time repairs, lookups, deletion and retention of the history manager.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "audio_toolkit/wav_reader.h"
#include "history/history_manager.h"
#include "history/history_row.h"
#include "history/history_schema.h"
#include "history/local_time.h"
#include "history/titles.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/field/history_limit.h"
#include "settings/field/recording_retention_period.h"

namespace wim_dax::history {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::managers::history";

constexpr std::string_view kUpdateSnapshot =
    "UPDATE transcription_history SET field_snapshot_text = ?1, field_snapshot_at = ?2, "
    "field_snapshot_status = ?3, field_snapshot_error = NULL WHERE id = ?4";

std::int64_t retention_age_seconds(settings::RecordingRetentionPeriod period) {
    switch (period) {
        case settings::RecordingRetentionPeriod::Days3:
            return 259200;
        case settings::RecordingRetentionPeriod::Weeks2:
            return 1209600;
        default:
            return 7776000;
    }
}

std::expected<std::vector<RemovalTarget>, std::string> query_targets(
    sqlite::Connection& connection, std::string_view sql,
    std::initializer_list<sqlite::Value> values) {
    auto statement = connection.prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error().message);
    }
    if (auto bound = statement->bind_all(values); !bound) {
        return std::unexpected(bound.error().message);
    }
    std::vector<RemovalTarget> targets;
    for (;;) {
        auto row = statement->step();
        if (!row) {
            return std::unexpected(row.error().message);
        }
        if (!*row) {
            return targets;
        }
        if (statement->column_type(0) != sqlite::StorageClass::Integer ||
            statement->column_type(1) != sqlite::StorageClass::Text) {
            return std::unexpected("A history row has no id or no file name.");
        }
        targets.emplace_back(statement->column_int64(0), statement->column_text(1));
    }
}

// Whether a file is known to be absent; an error other than "not found" keeps the row.
bool recording_is_missing(const std::optional<std::filesystem::path>& path) {
    if (!path) {
        return true;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    return status.type() == std::filesystem::file_type::not_found;
}

// The hashes of the names in a folder, sorted; none when the folder cannot be read to its end.
// Hashes instead of names keep a listing of 100,000 recordings quick; a collision can only
// make a missing recording look present, which keeps its row.
std::optional<std::vector<std::size_t>> folder_name_hashes(const std::filesystem::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return std::nullopt;
    }
    std::vector<std::size_t> hashes;
    errno = 0;
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            hashes.push_back(std::hash<std::string_view>{}(name));
        }
    }
    if (errno != 0) {
        return std::nullopt;
    }
    std::ranges::sort(hashes);
    return hashes;
}

std::expected<std::uint64_t, std::string> count_rows(sqlite::Connection& connection) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM transcription_history");
    if (!statement) {
        return std::unexpected(statement.error().message);
    }
    auto row = statement->step();
    if (!row || !*row) {
        return std::unexpected(row ? "The history has no row count." : row.error().message);
    }
    return static_cast<std::uint64_t>(std::max<std::int64_t>(statement->column_int64(0), 0));
}

}  // namespace

std::expected<void, std::string> HistoryManager::update_row(
    std::int64_t id, std::string_view sql, std::initializer_list<sqlite::Value> values,
    std::string_view debug_prefix, std::string_view failure_prefix) const {
    auto updated = execute(sql, values);
    if (!updated) {
        return std::unexpected(updated.error());
    }
    if (!debug_prefix.empty()) {
        log::debug(kLogTarget, "{} {}", debug_prefix, id);
    }
    announce_history_updated(failure_prefix);
    return {};
}

std::expected<void, std::string> HistoryManager::mark_field_snapshot_pending(
    std::int64_t id) const {
    return update_row(id,
                      "UPDATE transcription_history SET field_snapshot_status = ?1, "
                      "field_snapshot_error = NULL WHERE id = ?2",
                      {"pending", id}, "Marked field snapshot pending for history entry",
                      "Failed to emit history-updated after snapshot pending");
}

std::expected<void, std::string> HistoryManager::update_field_snapshot(
    std::int64_t id, const std::string& text) const {
    return update_row(id, kUpdateSnapshot, {std::string_view(text), now_seconds(), "captured", id},
                      "Updated field snapshot for history entry",
                      "Failed to emit history-updated after snapshot update");
}

std::expected<void, std::string> HistoryManager::mark_field_snapshot_skipped(
    std::int64_t id, const std::optional<std::string>& text) const {
    return update_row(id, kUpdateSnapshot,
                      {sqlite::text_or_null(text), now_seconds(), "skipped", id},
                      "Updated field snapshot skipped for history entry",
                      "Failed to emit history-updated after snapshot skipped");
}

std::expected<void, std::string> HistoryManager::mark_field_snapshot_failed(
    std::int64_t id, const std::string& error) const {
    return update_row(id,
                      "UPDATE transcription_history SET field_snapshot_at = ?1, "
                      "field_snapshot_status = ?2, field_snapshot_error = ?3 WHERE id = ?4",
                      {now_seconds(), "failed", std::string_view(error), id},
                      "Updated field snapshot failure for history entry",
                      "Failed to emit history-updated after snapshot failure");
}

std::expected<void, std::string> HistoryManager::update_tts_status(
    std::int64_t id, const std::string& status) const {
    return update_row(id, "UPDATE transcription_history SET tts_status = ?1 WHERE id = ?2",
                      {std::string_view(status), id}, {},
                      "Failed to emit history-updated after TTS status update");
}

std::expected<void, std::string> HistoryManager::backfill_duration(sqlite::Connection& connection,
                                                                   HistoryEntry& entry) const {
    if (entry.duration_ms) {
        return {};
    }
    const auto path = recording_path(entry.file_name);
    if (!path) {
        return {};
    }
    auto reader = audio_toolkit::WavReader::open_file(*path);
    if (!reader || reader->spec().sample_rate == 0 || reader->spec().channels == 0) {
        return {};
    }
    const std::uint64_t frames = reader->total_samples() / reader->spec().channels;
    const std::uint64_t rate = reader->spec().sample_rate;
    if (frames * 1000 < rate) {
        return {};
    }
    const auto duration = static_cast<std::int64_t>(frames * 1000 / rate);
    auto updated = connection.execute(
        "UPDATE transcription_history SET duration_ms = ?1 WHERE id = ?2 AND duration_ms IS NULL",
        {duration, entry.id});
    if (!updated) {
        return std::unexpected(updated.error().message);
    }
    entry.duration_ms = duration;
    return {};
}

std::expected<void, std::string> HistoryManager::backfill_display_title(
    sqlite::Connection& connection, HistoryEntry& entry) const {
    if (!text::trim(entry.display_title).empty()) {
        return {};
    }
    auto display =
        generate_display_title(entry.pasted_text, entry.post_processed_text,
                               entry.transcription_text, entry.duration_ms, entry.timestamp);
    auto updated = connection.execute(
        "UPDATE transcription_history SET display_title = ?1, display_title_source = ?2 "
        "WHERE id = ?3",
        {std::string_view(display.title), to_word(display.source), entry.id});
    if (!updated) {
        return std::unexpected(updated.error().message);
    }
    entry.display_title = std::move(display.title);
    entry.display_title_source = display.source;
    return {};
}

std::expected<void, std::string> HistoryManager::apply_backfills(sqlite::Connection& connection,
                                                                 HistoryEntry& entry) const {
    if (auto filled = backfill_duration(connection, entry); !filled) {
        return filled;
    }
    return backfill_display_title(connection, entry);
}

std::expected<std::size_t, std::string> HistoryManager::remove_entries_with_missing_recordings(
    sqlite::Connection& connection) const {
    // A folder that is gone or unreadable says nothing about single recordings.
    const auto present = folder_name_hashes(recordings_dir_);
    if (!present) {
        return 0;
    }
    std::vector<RemovalTarget> unlisted;
    {
        auto statement =
            connection.prepare("SELECT id, file_name FROM transcription_history WHERE saved = 0");
        if (!statement) {
            return std::unexpected(statement.error().message);
        }
        for (;;) {
            auto row = statement->step();
            if (!row) {
                return std::unexpected(row.error().message);
            }
            if (!*row) {
                break;
            }
            const auto name = statement->column_text_view(1);
            if (!std::ranges::binary_search(*present, std::hash<std::string_view>{}(name))) {
                unlisted.emplace_back(statement->column_int64(0), std::string(name));
            }
        }
    }
    std::size_t removed = 0;
    for (const auto& [id, file_name] : unlisted) {
        // A recording saved after the listing is found here and keeps its row.
        if (!recording_is_missing(recording_path(file_name))) {
            continue;
        }
        auto deleted = connection.execute("DELETE FROM transcription_history WHERE id = ?1", {id});
        if (!deleted) {
            return std::unexpected(deleted.error().message);
        }
        ++removed;
    }
    if (removed > 0) {
        log::debug(kLogTarget, "Removed {} history entries with missing recording files", removed);
    }
    return removed;
}

std::expected<std::optional<HistoryEntry>, std::string> HistoryManager::get_latest_entry() const {
    auto page = get_history_entries_page(0, 1);
    if (!page) {
        return std::unexpected(page.error());
    }
    if (page->entries.empty()) {
        return std::nullopt;
    }
    return std::move(page->entries.front());
}

std::expected<std::optional<HistoryEntry>, std::string> HistoryManager::get_entry(
    std::int64_t id) const {
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    std::optional<HistoryEntry> entry;
    {
        auto row =
            connection->query_row(fmt::format("SELECT {} FROM transcription_history WHERE id = ?1",
                                              HISTORY_ENTRY_COLUMNS),
                                  {id});
        if (!row) {
            return std::unexpected(row.error().message);
        }
        if (*row) {
            entry = map_history_row(**row);
        }
    }
    if (!entry) {
        return std::nullopt;
    }
    if (auto filled = apply_backfills(*connection, *entry); !filled) {
        return std::unexpected(filled.error());
    }
    return entry;
}

std::expected<HistoryEntriesPage, std::string> HistoryManager::get_history_entries_page(
    std::uint64_t offset, std::uint64_t limit) const {
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    if (auto removed = remove_entries_with_missing_recordings(*connection); !removed) {
        return std::unexpected(removed.error());
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
    offset = std::min(offset, kMax);
    limit = std::min(limit, kMax);
    auto total = count_rows(*connection);
    if (!total) {
        return std::unexpected(total.error());
    }
    HistoryEntriesPage page{.total = *total};
    auto& entries = page.entries;
    // Entries are large: sized once, a full read never moves them while it grows.
    if (*total > offset) {
        entries.reserve(static_cast<std::size_t>(std::min(*total - offset, limit)));
    }
    {
        auto statement = connection->prepare(
            fmt::format("SELECT {} FROM transcription_history ORDER BY timestamp DESC "
                        "LIMIT ?1 OFFSET ?2",
                        HISTORY_ENTRY_COLUMNS));
        if (!statement) {
            return std::unexpected(statement.error().message);
        }
        auto bound = statement->bind_all(
            {static_cast<std::int64_t>(limit), static_cast<std::int64_t>(offset)});
        if (!bound) {
            return std::unexpected(bound.error().message);
        }
        const HistoryRowReader reader(*statement);
        for (;;) {
            auto row = statement->step();
            if (!row) {
                return std::unexpected(row.error().message);
            }
            if (!*row) {
                break;
            }
            entries.push_back(reader.read(*statement));
        }
    }
    for (auto& entry : entries) {
        if (auto filled = backfill_duration(*connection, entry); !filled) {
            return std::unexpected(filled.error());
        }
    }
    for (auto& entry : entries) {
        if (auto filled = backfill_display_title(*connection, entry); !filled) {
            return std::unexpected(filled.error());
        }
    }
    page.has_more = offset + entries.size() < page.total;
    return page;
}

std::expected<std::vector<HistoryEntry>, std::string> HistoryManager::get_statistics_entries()
    const {
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    if (auto removed = remove_entries_with_missing_recordings(*connection); !removed) {
        return std::unexpected(removed.error());
    }
    auto total = count_rows(*connection);
    if (!total) {
        return std::unexpected(total.error());
    }
    auto statement = connection->prepare(
        "SELECT timestamp, transcription_text, post_processed_text, screen_context_metadata "
        "FROM transcription_history ORDER BY timestamp DESC");
    if (!statement) {
        return std::unexpected(statement.error().message);
    }
    // The reader gives every column left out its fallback.
    const HistoryRowReader reader(*statement);
    std::vector<HistoryEntry> entries;
    // Entries are large: sized once, the read never moves them while it grows.
    entries.reserve(static_cast<std::size_t>(*total));
    for (;;) {
        auto row = statement->step();
        if (!row) {
            return std::unexpected(row.error().message);
        }
        if (!*row) {
            return entries;
        }
        entries.push_back(reader.read(*statement));
    }
}

std::expected<std::size_t, std::string> HistoryManager::delete_entries_and_files(
    const std::vector<RemovalTarget>& targets) const {
    if (targets.empty()) {
        return 0;
    }
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    std::size_t deleted_files = 0;
    for (const auto& [id, file_name] : targets) {
        auto deleted = connection->execute("DELETE FROM transcription_history WHERE id = ?1", {id});
        if (!deleted) {
            return std::unexpected(deleted.error().message);
        }
        const auto path = recording_path(file_name);
        std::error_code ec;
        if (!path || !std::filesystem::exists(*path, ec)) {
            continue;
        }
        if (!std::filesystem::remove(*path, ec) || ec) {
            log::error(kLogTarget, "Failed to delete WAV file {}: {}", path->string(),
                       ec.message());
            continue;
        }
        log::debug(kLogTarget, "Deleted old WAV file: {}", path->string());
        ++deleted_files;
    }
    return deleted_files;
}

std::expected<void, std::string> HistoryManager::cleanup_old_entries() const {
    const auto current = current_settings();
    using Period = settings::RecordingRetentionPeriod;
    if (settings::field::recording_retention_period(*current) == Period::Never) {
        return {};
    }
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    const bool by_count =
        settings::field::recording_retention_period(*current) == Period::PreserveLimit;
    std::expected<std::vector<RemovalTarget>, std::string> targets;
    if (by_count) {
        targets = query_targets(*connection,
                                "SELECT id, file_name FROM transcription_history WHERE saved = 0 "
                                "ORDER BY timestamp DESC",
                                {});
        if (targets) {
            const auto keep =
                std::min<std::uint64_t>(settings::field::history_limit(*current), targets->size());
            targets->erase(targets->begin(), targets->begin() + static_cast<std::ptrdiff_t>(keep));
        }
    } else {
        const std::int64_t cutoff =
            now_seconds() -
            retention_age_seconds(settings::field::recording_retention_period(*current));
        targets = query_targets(*connection,
                                "SELECT id, file_name FROM transcription_history WHERE saved = 0 "
                                "AND timestamp < ?1",
                                {cutoff});
    }
    if (!targets) {
        return std::unexpected(targets.error());
    }
    auto deleted = delete_entries_and_files(*targets);
    if (!deleted) {
        return std::unexpected(deleted.error());
    }
    if (*deleted > 0 && by_count) {
        log::debug(kLogTarget, "Cleaned up {} old history entries by count", *deleted);
    } else if (*deleted > 0) {
        log::debug(kLogTarget, "Cleaned up {} old history entries based on retention period",
                   *deleted);
    }
    return {};
}

}  // namespace wim_dax::history
