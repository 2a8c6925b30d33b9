/*
 * Puts a failed Markdown export back to work with the settings snapshot stored in its row, not the
 * current settings. The retry parses the snapshot, claims the row by moving it from failed to
 * pending, and only then queues the write on the blocking pool. The claim keeps two retries of one
 * entry from both queueing a job, so it has to come before the queueing. A separate function
 * deletes the stored folder authorization.
 */
#include "history/markdown_retry.h"

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "history/markdown_export.h"
#include "platform/log/log.h"

namespace wim_dax::history {
std::expected<bool, std::string> HistoryManager::claim_markdown_export_retry(
    std::int64_t id, const std::string& path, const std::string& settings_json) const {
    // The status test sits in the UPDATE itself, so checking and claiming are one step: of two
    // retries that both saw a failed row, the second finds it pending and changes nothing.
    auto claimed = execute(
        "UPDATE transcription_history SET markdown_export_status = ?1, markdown_export_path = ?2, "
        "markdown_export_error = NULL, markdown_exported_at = NULL, "
        "markdown_export_settings_json = ?3 WHERE id = ?4 AND markdown_export_status = ?5",
        {"pending", std::string_view(path), std::string_view(settings_json), id, "failed"});
    if (!claimed) {
        return std::unexpected(claimed.error());
    }
    if (*claimed != 1) {
        return false;
    }
    announce_history_updated("Failed to emit history-updated after Markdown retry claim");
    return true;
}

std::expected<void, std::string> retry_failed_markdown_exports(const HistoryManager& manager,
                                                               const HistoryEntry& entry) {
    // This looks at the caller's copy of the entry, which may be out of date; it gives an early,
    // clear answer, while the claim below decides.
    if (entry.markdown_export_status != MarkdownExportStatus::Failed) {
        return std::unexpected("Only failed Markdown exports can be retried.");
    }
    auto stored = manager.select_text(
        "SELECT markdown_export_settings_json FROM transcription_history WHERE id = ?1", entry.id);
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (!*stored) {
        return std::unexpected(
            "This entry has no saved export settings. Create a new dictation after configuring "
            "Markdown export.");
    }
    auto snapshot = parse_markdown_export_snapshot(**stored);
    if (!snapshot) {
        return std::unexpected(
            fmt::format("Could not read saved export settings: {}", snapshot.error()));
    }
    auto refreshed = markdown_export_snapshot_json(*snapshot);
    if (!refreshed) {
        return std::unexpected(
            fmt::format("Could not preserve refreshed export settings: {}", refreshed.error()));
    }
    // Built before the snapshot is moved into the job, because the move leaves its strings
    // unspecified.
    auto target = std::filesystem::path(snapshot->export_dir) / snapshot->filename;
    auto claimed = manager.claim_markdown_export_retry(entry.id, target.string(), *refreshed);
    if (!claimed) {
        return std::unexpected(claimed.error());
    }
    if (!*claimed) {
        return std::unexpected(
            "This Markdown export is already pending, completed, or no longer retryable.");
    }
    MarkdownExportJob job{
        .manager = manager,
        .entry = MarkdownExportEntry{.id = entry.id,
                                     .timestamp = entry.timestamp,
                                     .transcription_text = entry.transcription_text,
                                     .post_processed_text = entry.post_processed_text,
                                     .pasted_text = entry.pasted_text,
                                     .duration_ms = entry.duration_ms,
                                     .display_title = entry.display_title},
        .snapshot = std::move(*snapshot),
        .target_path = std::move(target),
    };
    // The job owns copies of the entry's fields, since the caller's entry may be gone when the
    // pool runs it. Success here means queued, not written.
    manager.run_blocking([job = std::move(job)] { run_markdown_export_job(job); });
    log::debug("wim_dax::markdown_export", "Queued Markdown export retry for history entry {}",
               entry.id);
    return {};
}

std::expected<void, std::string> clear_markdown_export_bookmark() {
    auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(
            fmt::format("Could not access Wim Dax's private app data: {}", data_dir.error()));
    }
    // With the error code overload a missing file is no error: `remove` answers false and leaves
    // `ec` clear.
    std::error_code ec;
    std::filesystem::remove(*data_dir / "markdown-export-bookmark", ec);
    if (ec) {
        return std::unexpected(
            fmt::format("Could not clear folder authorization: {}", ec.message()));
    }
    return {};
}

}  // namespace wim_dax::history
