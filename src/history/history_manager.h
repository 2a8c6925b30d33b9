#pragma once

// The owner of the history database `history.db` and the recordings folder `recordings/`.
// It keeps no connection: every operation opens its own, uses it and closes it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/history_entry.h"
#include "platform/bridge/event_sink.h"
#include "platform/sqlite/sqlite.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "settings/settings_types.h"

namespace wim_dax::audio_toolkit {
class UnfinishedRecording;
}  // namespace wim_dax::audio_toolkit

namespace wim_dax::history {

class TaskRunner;
struct DisplayTitle;
class FileTranscriber;
class SpeechAnalysisCatalog;

// What the manager reaches of the application. Absent services: the default settings, no
// listeners, work run in place, no file transcription and a catalogue of the built-in ids.
struct HistoryServices {
    settings::SettingsService* settings = nullptr;
    platform::EventSink* events = nullptr;
    TaskRunner* tasks = nullptr;
    FileTranscriber* file_transcriber = nullptr;
    const SpeechAnalysisCatalog* analysis_catalog = nullptr;
};

// An error with the causes that led to it, outermost first.
struct ErrorChain {
    std::vector<std::string> messages;

    // Every message, joined by ": ".
    std::string to_string() const;
};

// The damage markers SQLite reports for a file that is not a usable database.
bool is_corrupt_database_error(const ErrorChain& error);

// What every history operation answers while `history.db` belongs to a newer version.
inline constexpr std::string_view kNewerHistoryError =
    "This history was written by a newer version of Wim Dax; it is left as it is.";

struct HistorySaveRequest {
    std::shared_ptr<const std::vector<float>> samples;  // 16 kHz mono
    std::string transcription_text;
    std::vector<std::string> dictionary_hits;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> post_process_prompt;
    // Why the refinement asked for failed; the unrefined text was delivered.
    std::optional<std::string> post_process_error;
    std::optional<std::string> pasted_text;
    std::optional<std::string> source_language_detected;
    std::optional<std::string> translation_target_language;
    std::optional<std::string> translated_text;
    std::optional<std::string> translation_route;
    std::optional<std::string> translation_provider_id;
    std::optional<std::string> translation_model_id;
    std::optional<std::string> translation_origin;
    std::optional<std::string> translation_destination;
    std::optional<bool> tts_requested;
    std::optional<std::string> tts_engine;
    std::optional<std::string> tts_voice_id;
    std::optional<std::string> tts_locale;
    std::optional<std::string> tts_trigger;
    std::optional<std::string> tts_status;
    std::optional<ScreenContextHistoryMetadata> screen_context_metadata;
    std::optional<std::int64_t> duration_ms;
    // Set where the text was left on the clipboard, or went in another way than the paste
    // method (a terminal's paste key).
    std::optional<std::string> delivery_note;
    // The application the text was meant for; not stored, handed to the field snapshot.
    std::optional<std::string> target_bundle_id;
    // The recording as it was written while it was made; not stored, removed once the entry is.
    std::shared_ptr<audio_toolkit::UnfinishedRecording> unfinished_recording;
    // When the entry was first offered for saving; none: now.
    std::optional<std::int64_t> timestamp;
};

// A row to remove together with its recording.
using RemovalTarget = std::pair<std::int64_t, std::string>;

// One page of the history, newest first.
struct HistoryEntriesPage {
    std::vector<HistoryEntry> entries;
    std::uint64_t total = 0;  // rows in the table once those without recordings are gone
    bool has_more = false;    // rows follow this page
};

class HistoryManager {
public:
    // Makes `recordings/` in the data directory, then brings `history.db` up to date; a damaged
    // database is set aside as "history.db.corrupt-<UTC stamp>" and a fresh one is made. A
    // database of a newer schema is neither changed nor read: every operation then fails with
    // `kNewerHistoryError`.
    static std::expected<HistoryManager, std::string> create(HistoryServices services);

    const std::filesystem::path& recordings_dir() const { return recordings_dir_; }
    // Where dictations write their recordings while they are made ("recordings/unfinished");
    // made by whoever starts those dictations.
    std::filesystem::path unfinished_dir() const { return recordings_dir_ / "unfinished"; }
    const std::filesystem::path& db_path() const { return db_path_; }
    const HistoryServices& services() const { return services_; }

    std::expected<void, ErrorChain> init_database() const;

    // Writes the recording and the row, applies retention and announces `history-updated`;
    // then starts the automatic speaker analysis and the Markdown export. Answers the row id.
    std::expected<std::int64_t, std::string> save_entry(const HistorySaveRequest& request) const;
    // Writes a recording into `folder` for the entry's time; answers the file name.
    using RecordingWriter = std::function<std::expected<std::string, std::string>(
        const std::filesystem::path& folder, std::int64_t timestamp)>;
    // As above, the recording written by `write_recording` in place of `request.samples`.
    std::expected<std::int64_t, std::string> save_entry(
        const HistorySaveRequest& request, const RecordingWriter& write_recording) const;
    // Stores a recording that a dictation left in `unfinished_dir()` as an entry without text,
    // marked unfinished: the row first, then the file moves into the recordings folder. Applies
    // retention and announces `history-updated`. Answers the row id.
    std::expected<std::int64_t, std::string> store_unfinished_recording(
        const std::filesystem::path& file, std::int64_t timestamp,
        std::optional<std::int64_t> duration_ms) const;

    // Field observation of the target text field.
    std::expected<void, std::string> mark_field_snapshot_pending(std::int64_t id) const;
    std::expected<void, std::string> update_field_snapshot(std::int64_t id,
                                                           const std::string& text) const;
    std::expected<void, std::string> mark_field_snapshot_skipped(
        std::int64_t id, const std::optional<std::string>& text) const;
    std::expected<void, std::string> mark_field_snapshot_failed(std::int64_t id,
                                                                const std::string& error) const;
    std::expected<void, std::string> update_tts_status(std::int64_t id,
                                                       const std::string& status) const;

    // The newest entry, after rows whose recording is gone were removed.
    std::expected<std::optional<HistoryEntry>, std::string> get_latest_entry() const;
    // One entry by id; rows without recordings are not removed here.
    std::expected<std::optional<HistoryEntry>, std::string> get_entry(std::int64_t id) const;
    // Entries newest first, after rows whose recording is gone were removed; offset and limit
    // beyond the largest int64 count as it.
    std::expected<HistoryEntriesPage, std::string> get_history_entries_page(
        std::uint64_t offset, std::uint64_t limit) const;
    // Every entry newest first, after rows whose recording is gone were removed, holding only
    // what the statistics count: the timestamp, both texts and the screen-context record.
    std::expected<std::vector<HistoryEntry>, std::string> get_statistics_entries() const;

    std::expected<void, std::string> backfill_duration(sqlite::Connection& connection,
                                                       HistoryEntry& entry) const;
    std::expected<void, std::string> backfill_display_title(sqlite::Connection& connection,
                                                            HistoryEntry& entry) const;
    // Rows whose recording file does not exist; kept rows and an unreadable folder are spared.
    std::expected<std::size_t, std::string> remove_entries_with_missing_recordings(
        sqlite::Connection& connection) const;
    // Answers the number of recording files deleted.
    std::expected<std::size_t, std::string> delete_entries_and_files(
        const std::vector<RemovalTarget>& targets) const;
    std::expected<void, std::string> cleanup_old_entries() const;

    // The recording of a stored file name; none unless the name is one plain path component.
    std::optional<std::filesystem::path> recording_path(std::string_view file_name) const;

    // Markdown export state of a row.
    std::expected<void, std::string> set_markdown_export_status(
        std::int64_t id, MarkdownExportStatus status, const std::optional<std::string>& path,
        const std::optional<std::string>& error, std::optional<std::int64_t> exported_at,
        const std::optional<std::string>& settings_json) const;
    std::expected<bool, std::string> claim_markdown_export_retry(
        std::int64_t id, const std::string& path, const std::string& settings_json) const;

    // Speaker analysis state of a row.
    std::expected<bool, std::string> mark_speaker_analysis_running(std::int64_t id) const;
    std::expected<void, std::string> mark_speaker_analysis_failed(std::int64_t id,
                                                                  const std::string& message) const;

    // Fails with `kNewerHistoryError` without opening a database of a newer version.
    std::expected<sqlite::Connection, std::string> open_connection() const;
    // Runs one statement on a connection of its own; answers the rows it changed.
    std::expected<std::int64_t, std::string> execute(
        std::string_view sql, std::initializer_list<sqlite::Value> values) const;
    // The first column of the row that `sql` selects with the id bound as ?1; none when there
    // is no row or the value is not text.
    std::expected<std::optional<std::string>, std::string> select_text(std::string_view sql,
                                                                       std::int64_t id) const;
    settings::SettingsCopy current_settings() const;
    // Announces `history-updated`; a failure is logged as "<failure_prefix>: <error>".
    void announce_history_updated(std::string_view failure_prefix) const;
    // Runs `task` on the runtime, or in place when the manager has none.
    void run_task(std::function<void()> task) const;
    void run_blocking(std::function<void()> task) const;

private:
    HistoryManager(HistoryServices services, std::filesystem::path recordings_dir,
                   std::filesystem::path db_path);

    // One row update, then its debug line ("<prefix> <id>", none when empty) and the
    // announcement.
    std::expected<void, std::string> update_row(std::int64_t id, std::string_view sql,
                                                std::initializer_list<sqlite::Value> values,
                                                std::string_view debug_prefix,
                                                std::string_view failure_prefix) const;
    std::expected<std::int64_t, std::string> insert_entry(sqlite::Connection& connection,
                                                          const HistorySaveRequest& request,
                                                          std::int64_t timestamp,
                                                          const std::string& file_name,
                                                          const DisplayTitle& display) const;
    std::expected<void, std::string> apply_backfills(sqlite::Connection& connection,
                                                     HistoryEntry& entry) const;

    HistoryServices services_;
    std::filesystem::path recordings_dir_;
    std::filesystem::path db_path_;
    bool newer_database_ = false;
};

}  // namespace wim_dax::history
