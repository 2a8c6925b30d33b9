/*
 * Opens and upgrades the SQLite history database, then stores each dictation as a recording file
 * plus a table row. At start, `create` prepares the folder and runs `init_database`, which brings
 * the schema up to date and clears jobs left half done; a corrupt file is moved aside and a fresh
 * one made, while a file of a newer version is left alone and turns history off. Later work opens
 * a connection per call through `open_connection`, so the manager holds only paths, services and
 * one flag and can be copied into tasks. Saving writes the recording first and the row second,
 * then prunes old entries, tells the pages and starts the follow-up work.
 */
#include "history/history_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <system_error>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "history/file_ops.h"
#include "history/history_row.h"
#include "history/history_schema.h"
#include "history/local_time.h"
#include "history/markdown_export.h"
#include "history/recording_file.h"
#include "history/speaker_analysis.h"
#include "history/task_runner.h"
#include "history/titles.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"
#include "settings/settings_defaults.h"

namespace wim_dax::history {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::managers::history";

// Compared as substrings of a lower-cased message, so a marker with a capital letter would never
// match. A match lets `create` move the database aside, so an entry must not also fit passing
// trouble such as a locked file.
constexpr std::array<std::string_view, 7> kCorruptionMarkers = {"database disk image is malformed",
                                                                "file is not a database",
                                                                "file is encrypted",
                                                                "unsupported file format",
                                                                "malformed database schema",
                                                                "database corruption",
                                                                "not an sqlite database"};

// The 31 columns, the 31 numbered parameters and the value list in `insert_entry` must keep one
// order; a new column has to be added to all three. Columns not named here, such as the Markdown
// export ones, take the defaults of the table.
constexpr std::string_view kInsertEntry =
    "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
    "post_processed_text, post_process_prompt, dictionary_hits, pasted_text, "
    "source_language_detected, translation_target_language, translated_text, translation_route, "
    "translation_provider_id, translation_model_id, translation_origin, translation_destination, "
    "tts_requested, tts_engine, tts_voice_id, tts_locale, tts_trigger, tts_status, "
    "screen_context_metadata, duration_ms, display_title, display_title_source, speaker_status, "
    "speaker_labels_visible, delivery_note, post_process_error) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
    "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, "
    "?26, ?27, ?28, ?29, ?30, ?31)";

// `create` recognises a newer database by this exact text standing alone in the chain, so it is
// passed on without any context in front.
constexpr std::string_view kTooHighError =
    "Attempt to migrate a database with a migration number that is too high";

// Puts what was being done before SQLite's own message; `to_string` later joins them as "context:
// message".
ErrorChain chain(std::string context, const sqlite::Error& error) {
    return ErrorChain{{std::move(context), error.message}};
}

// Only a regular file, or none yet, is opened as the database: SQLite would wait forever on a
// FIFO and read a device without end. Anything else is left as it is.
std::expected<void, ErrorChain> check_database_place(const std::filesystem::path& db) {
    struct stat facts {};
    // `stat` follows symbolic links, so a link to a regular file is accepted as the database.
    if (::stat(db.c_str(), &facts) != 0 || S_ISREG(facts.st_mode)) {
        return {};  // a missing file is made; any other failure is SQLite's to report
    }
    return std::unexpected(ErrorChain{{fmt::format(
        "The history database \"{}\" is not a regular file, so it is left as it is; move it "
        "away and start Wim Dax again",
        db.string())}});
}

std::expected<int, ErrorChain> read_user_version(sqlite::Connection& connection) {
    auto statement = connection.prepare("PRAGMA user_version");
    if (!statement) {
        return std::unexpected(
            chain("Failed to read the history schema version", statement.error()));
    }
    auto row = statement->step();
    if (!row) {
        return std::unexpected(chain("Failed to read the history schema version", row.error()));
    }
    // A new database reads as 0, the same value as when no row comes back, so schema steps then
    // start from the first.
    return *row ? static_cast<int>(statement->column_int64(0)) : 0;
}

// The step-log table of the older storage layer, and the highest version it marks as applied.
constexpr std::string_view kOlderStepLogCheck =
    "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name='_schema_migrations'";
// MAX over no rows is NULL, which COALESCE turns into 0; a log with only failed steps therefore
// counts as nothing applied.
constexpr std::string_view kOlderStepLogVersion =
    "SELECT COALESCE(MAX(version), 0) FROM _schema_migrations WHERE success = 1";

// The single integer `sql` selects; none when the query fails or gives anything else.
std::optional<std::int64_t> select_integer(sqlite::Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    if (!statement) {
        return std::nullopt;
    }
    auto row = statement->step();
    // The type is checked because SQLite would convert a NULL or a text to a number, and 0 could
    // then pass for a real answer.
    if (!row || !*row || statement->column_type(0) != sqlite::StorageClass::Integer) {
        return std::nullopt;
    }
    return statement->column_int64(0);
}

// The older layer numbered its steps as ours, so the version its step log reached is the
// number of steps the file has. A step log that cannot be read counts as none.
std::expected<void, ErrorChain> adopt_older_layer(sqlite::Connection& connection) {
    // A failed query gives none and so 0 here, which treats the file as one without a step log.
    if (select_integer(connection, kOlderStepLogCheck).value_or(0) == 0) {
        return {};
    }
    auto current = read_user_version(connection);
    if (!current) {
        return std::unexpected(current.error());
    }
    // A version of 1 or more means that our numbering already rules the file. The step log is not
    // consulted again, so a stale log cannot set the version back.
    if (*current >= 1) {
        return {};
    }
    const auto logged = select_integer(connection, kOlderStepLogVersion).value_or(0);
    // SQLite keeps user_version as a signed 32-bit number, so only 1 to 2147483647 can be adopted;
    // with other values the version stays as it was.
    if (logged < 1 || logged > std::numeric_limits<std::int32_t>::max()) {
        return {};
    }
    log::info(kLogTarget,
              "Adopting the history database of the older storage layer at schema version {}",
              logged);
    if (auto set = connection.execute_batch(fmt::format("PRAGMA user_version = {}", logged));
        !set) {
        return std::unexpected(chain("Failed to adopt the older history database", set.error()));
    }
    log::info(kLogTarget, "Migration tracking converted: user_version set to {}", logged);
    return {};
}

// Gives the names in table order. SQLite answers no rows for a table that does not exist, so the
// result is then an empty list and not an error.
std::expected<std::vector<std::string>, ErrorChain> read_column_names(
    sqlite::Connection& connection) {
    auto statement = connection.prepare("PRAGMA table_info(transcription_history)");
    if (!statement) {
        return std::unexpected(
            chain("Failed to read the history table's columns", statement.error()));
    }
    std::vector<std::string> names;
    for (;;) {
        auto row = statement->step();
        if (!row) {
            return std::unexpected(
                chain("Failed to read the history table's columns", row.error()));
        }
        if (!*row) {
            return names;
        }
        // Column 1 of a table_info row is the column's name; column 0 is its position.
        if (statement->column_type(1) != sqlite::StorageClass::Text) {
            return std::unexpected(ErrorChain{{"A column of the history table has no name."}});
        }
        names.push_back(statement->column_text(1));
    }
}

// Runs the steps after `from` in one transaction together with the new version number. A failure
// part way leaves the file at its old version with none of the new columns, so the next start can
// try again from the same place.
std::expected<void, ErrorChain> apply_schema_steps(sqlite::Connection& connection, int from) {
    // Checked before anything is written, so this function leaves a newer file unchanged.
    if (from > kHistorySchemaVersion) {
        return std::unexpected(ErrorChain{{std::string(kTooHighError)}});
    }
    if (from == kHistorySchemaVersion) {
        return {};
    }
    if (auto begun = connection.execute_batch("BEGIN DEFERRED"); !begun) {
        return std::unexpected(chain("Failed to begin the history schema steps", begun.error()));
    }
    // The result of the rollback is dropped because the first error is the one worth reporting.
    // Each failure after BEGIN must leave through here, or the transaction would stay open on the
    // connection.
    const auto fail = [&](ErrorChain error) -> std::expected<void, ErrorChain> {
        (void)connection.execute_batch("ROLLBACK");
        return std::unexpected(std::move(error));
    };
    // Steps are numbered from 1 and `from` is the last one applied: from 12, the first to run is
    // 13.
    for (int step = from + 1; step <= kHistorySchemaVersion; ++step) {
        // Step 1 is run without a column check; each later step is described by the one column it
        // adds. The names are read again for each step, so columns added earlier in this loop are
        // seen.
        if (step > 1) {
            // The older layer added some columns without recording the step; failing on them
            // would keep the application from ever starting.
            auto present = read_column_names(connection);
            if (!present) {
                return fail(present.error());
            }
            const auto& column = history_schema_step_column(step);
            if (std::ranges::find(*present, column.name) != present->end()) {
                log::info(kLogTarget, "History schema step {} skipped: column '{}' already exists",
                          step, column.name);
                // A skipped step still counts as applied, since the version is written once after
                // the loop for all steps together.
                continue;
            }
        }
        if (auto applied = connection.execute_batch(history_schema_step(step)); !applied) {
            return fail(chain(fmt::format("Failed to apply history schema step {}", step),
                              applied.error()));
        }
    }
    // SQLite writes user_version as part of the transaction, so the number and the columns become
    // lasting at the same COMMIT or not at all.
    auto done = connection.execute_batch(
        fmt::format("PRAGMA user_version = {}; COMMIT;", kHistorySchemaVersion));
    if (!done) {
        return fail(chain("Failed to record the history schema version", done.error()));
    }
    return {};
}

// Columns of schema steps 2 to 43 in repair order: the step order, except that
// `screen_context_metadata` comes right after `field_snapshot_error`.
std::vector<const ColumnDefinition*> repair_order() {
    // Looked up once and dereferenced below, so `kHistoryColumns` must keep a column of this name.
    const auto context =
        std::ranges::find(kHistoryColumns, "screen_context_metadata", &ColumnDefinition::name);
    std::vector<const ColumnDefinition*> columns;
    // The first `kHistoryTableColumns` entries are left out, so only columns added by later steps
    // are listed. From the order field_snapshot_error, A, screen_context_metadata, B the loop
    // makes field_snapshot_error, screen_context_metadata, A, B.
    for (std::size_t i = kHistoryTableColumns; i < kHistoryColumns.size(); ++i) {
        // Left out at its own position because it is inserted after `field_snapshot_error`;
        // without this test it would be listed twice and the repair would try to add it a second
        // time.
        if (kHistoryColumns[i].name != "screen_context_metadata") {
            columns.push_back(&kHistoryColumns[i]);
        }
        if (kHistoryColumns[i].name == "field_snapshot_error") {
            columns.push_back(&*context);
        }
    }
    return columns;
}

// The version number alone does not prove that the columns are there, so they are compared with
// the table itself on each start. It runs after the schema steps, when the table exists.
std::expected<void, ErrorChain> repair_missing_columns(sqlite::Connection& connection) {
    auto present = read_column_names(connection);
    if (!present) {
        return std::unexpected(present.error());
    }
    for (const auto* column : repair_order()) {
        if (std::ranges::find(*present, column->name) != present->end()) {
            continue;
        }
        log::info(kLogTarget, "History schema drift detected; adding missing column '{}'",
                  column->name);
        // No transaction surrounds these statements: columns added before a failure stay, and the
        // next start finds them present and goes on with the rest. SQLite appends each new column
        // at the end of the table, so the loop's order becomes the column order.
        auto added = connection.execute_batch(
            fmt::format("ALTER TABLE transcription_history ADD COLUMN {} {}", column->name,
                        column->declaration));
        if (!added) {
            return std::unexpected(
                chain(fmt::format("Failed to add the column '{}'", column->name), added.error()));
        }
    }
    return {};
}

// Pages are read newest first; without an index each page sorts the whole table. The index is
// outside the numbered schema steps, so older versions of the program open the file unchanged.
std::expected<void, ErrorChain> index_entries_by_time(sqlite::Connection& connection) {
    // IF NOT EXISTS makes this do nothing on later starts, once the index is there.
    if (auto made = connection.execute_batch(
            "CREATE INDEX IF NOT EXISTS transcription_history_by_timestamp "
            "ON transcription_history (timestamp)");
        !made) {
        return std::unexpected(chain("Failed to index the history by time", made.error()));
    }
    return {};
}

// Meant for the start, before any job of this run exists: a row still marked as pending or running
// then belongs to a run that ended. Called later, it would also reset jobs that are under way.
std::expected<void, ErrorChain> reset_interrupted_jobs(sqlite::Connection& connection) {
    // Each reset scans the whole table; at every start one scan usually shows neither has work.
    if (select_integer(connection,
                       "SELECT EXISTS (SELECT 1 FROM transcription_history WHERE "
                       "markdown_export_status = 'pending' OR speaker_status = 'running')") == 0) {
        return {};
    }
    // The export becomes failed with a text that the user can act on, and its time is cleared so
    // the row does not look exported.
    auto exports = connection.execute(
        "UPDATE transcription_history SET markdown_export_status = ?1, markdown_export_error = ?2, "
        "markdown_exported_at = NULL WHERE markdown_export_status = ?3",
        {"failed", "Export was interrupted before completion. Retry it from History.", "pending"});
    if (!exports) {
        return std::unexpected(
            chain("Failed to reset interrupted Markdown exports", exports.error()));
    }
    if (*exports > 0) {
        log::warn(kLogTarget,
                  "Marked {} interrupted Markdown export job(s) as failed so they can be retried",
                  *exports);
    }
    // An analysis goes back to the state of a new entry, without an error text, unlike an export,
    // which is shown as failed.
    auto analyses = connection.execute(
        "UPDATE transcription_history SET speaker_status = ?1, speaker_error = NULL "
        "WHERE speaker_status = ?2",
        {"not_analyzed", "running"});
    if (!analyses) {
        return std::unexpected(
            chain("Failed to reset interrupted speaker analyses", analyses.error()));
    }
    if (*analyses > 0) {
        log::warn(kLogTarget, "Reset {} interrupted speaker analysis job(s) so they can be retried",
                  *analyses);
    }
    return {};
}

// Fourteen digits in UTC, year first, so the names sort by time and do not depend on the time
// zone. `tm_year` counts from 1900 and `tm_mon` from 0, hence the two additions.
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Where a damaged database goes: a name that no earlier set-aside copy holds.
std::filesystem::path set_aside_name(const std::filesystem::path& db) {
    // The stamp has a resolution of one second, so a second copy within that second gets "-1", the
    // next "-2", and so on. The copy stays in the folder of the database, because only the name's
    // end changes.
    const std::string base = db.string() + ".corrupt-" + utc_stamp();
    std::filesystem::path candidate = base;
    for (int n = 1; std::filesystem::exists(candidate); ++n) {
        candidate = fmt::format("{}-{}", base, n);
    }
    return candidate;
}

// Either sign is enough: the recorded intent or the origin of the translation. An absent optional
// compares unequal to the word, so a request with neither gives false.
bool is_selection_rewrite(const HistorySaveRequest& request) {
    const auto& metadata = request.screen_context_metadata;
    return (metadata && metadata->dictation_intent == "rewrite_selection") ||
           request.translation_origin == "selection";
}

}  // namespace

std::string ErrorChain::to_string() const {
    std::string out;
    for (const auto& message : messages) {
        // The separator goes in only once there is text before it: {"Failed to open", "disk I/O
        // error"} becomes "Failed to open: disk I/O error".
        out += out.empty() ? message : ": " + message;
    }
    return out;
}

// Searches the joined text, so the marker is found whether it stands in the context or in SQLite's
// message.
bool is_corrupt_database_error(const ErrorChain& error) {
    const std::string text = text::to_lower_ascii(error.to_string());
    return std::ranges::any_of(kCorruptionMarkers, [&](std::string_view marker) {
        return text.find(marker) != std::string::npos;
    });
}

// Only stores its arguments and touches no file; `create` does the work that can fail.
HistoryManager::HistoryManager(HistoryServices services, std::filesystem::path recordings_dir,
                               std::filesystem::path db_path)
    : services_(services),
      recordings_dir_(std::move(recordings_dir)),
      db_path_(std::move(db_path)) {}

// Answers a usable manager, or one with history off for a newer database. Other failures come back
// as text, apart from corruption, which gets one attempt with a fresh file.
std::expected<HistoryManager, std::string> HistoryManager::create(HistoryServices services) {
    auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(data_dir.error());
    }
    HistoryManager manager(services, *data_dir / "recordings", *data_dir / "history.db");
    std::error_code ec;
    // Asked before the folder is made, and used only to decide on the log line below; the folder's
    // permissions are seen to in either case.
    const bool existed = std::filesystem::exists(manager.recordings_dir_, ec);
    if (auto made = core::ensure_private_dir(manager.recordings_dir_); !made) {
        return std::unexpected(made.error());
    }
    if (!existed) {
        log::debug(kLogTarget, "Created recordings directory: \"{}\"",
                   manager.recordings_dir_.string());
    }
    auto initialised = manager.init_database();
    if (initialised) {
        return manager;
    }
    // The whole list must equal this one message; a chain with added context would not match and
    // would be handled as an ordinary failure.
    if (initialised.error().messages == std::vector<std::string>{std::string(kTooHighError)}) {
        // Migrating down or starting afresh would lose what the newer version keeps there.
        log::warn(kLogTarget, "History database \"{}\" is of a newer version; history is off: {}",
                  manager.db_path_.string(), kNewerHistoryError);
        // From here on `open_connection` refuses with `kNewerHistoryError`, so calls that go
        // through it fail while the file stays untouched.
        manager.newer_database_ = true;
        return manager;
    }
    // A locked file or a full disk is no reason to set the user's history aside, so such errors
    // are answered and the database stays in place.
    if (!is_corrupt_database_error(initialised.error())) {
        return std::unexpected(initialised.error().to_string());
    }
    const auto aside = set_aside_name(manager.db_path_);
    log::warn(kLogTarget, "History database appears corrupt; moving \"{}\" to \"{}\": {}",
              manager.db_path_.string(), aside.string(), initialised.error().to_string());
    // With no file at the path there is nothing to move, and the fresh start below can go ahead.
    if (std::filesystem::exists(manager.db_path_, ec)) {
        if (auto moved = rename_no_replace(manager.db_path_, aside); !moved) {
            return std::unexpected(os_error_text(moved.error()));
        }
    }
    // Runs all the steps again, now on an empty path. A second failure is answered, even if it
    // also looks like corruption, so recovery cannot loop.
    if (auto fresh = manager.init_database(); !fresh) {
        return std::unexpected(
            fmt::format("Recovered corrupt history database to \"{}\", but creating a clean "
                        "database failed: {}",
                        aside.string(), fresh.error().to_string()));
    }
    return manager;
}

// The order matters: adoption sets the version that the steps start from, the steps create the
// table that repair and index need, and the reset comes last because it reads columns that a step
// or the repair may have just added.
std::expected<void, ErrorChain> HistoryManager::init_database() const {
    log::info(kLogTarget, "Initializing database at {}", db_path_.string());
    // Must come before the open, which would already block on a FIFO.
    if (auto placed = check_database_place(db_path_); !placed) {
        return placed;
    }
    auto connection = sqlite::Connection::open(db_path_);
    if (!connection) {
        return std::unexpected(
            chain(fmt::format("Failed to open the history database \"{}\"", db_path_.string()),
                  connection.error()));
    }
    if (auto adopted = adopt_older_layer(*connection); !adopted) {
        return adopted;
    }
    auto before = read_user_version(*connection);
    if (!before) {
        return std::unexpected(before.error());
    }
    log::debug(kLogTarget, "Database version before migration: {}", *before);
    if (auto stepped = apply_schema_steps(*connection, *before); !stepped) {
        return stepped;
    }
    // Read back from the file instead of assumed, but used only to choose the log line.
    auto after = read_user_version(*connection);
    if (!after) {
        return std::unexpected(after.error());
    }
    if (*after > *before) {
        log::info(kLogTarget, "Database migrated from version {} to {}", *before, *after);
    } else {
        log::debug(kLogTarget, "Database already at latest version {}", *after);
    }
    if (auto repaired = repair_missing_columns(*connection); !repaired) {
        return repaired;
    }
    if (auto indexed = index_entries_by_time(*connection); !indexed) {
        return indexed;
    }
    return reset_interrupted_jobs(*connection);
}

// Each caller gets a connection of its own, closed when the caller drops it, so copies of the
// manager in different tasks share none.
std::expected<sqlite::Connection, std::string> HistoryManager::open_connection() const {
    if (newer_database_) {
        return std::unexpected(std::string(kNewerHistoryError));
    }
    auto connection = sqlite::Connection::open(db_path_);
    if (!connection) {
        return std::unexpected(connection.error().message);
    }
    return std::move(*connection);
}

// Runs one statement on a fresh connection and answers the number of rows changed; 0 is a success,
// for instance when no row has the id.
std::expected<std::int64_t, std::string> HistoryManager::execute(
    std::string_view sql, std::initializer_list<sqlite::Value> values) const {
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto changed = connection->execute(sql, values);
    if (!changed) {
        return std::unexpected(changed.error().message);
    }
    return *changed;
}

// Tells three cases apart: an error when the query fails, none when there is no such row or the
// column is not text (NULL included), and the text otherwise. `sql` takes the id as its only
// parameter.
std::expected<std::optional<std::string>, std::string> HistoryManager::select_text(
    std::string_view sql, std::int64_t id) const {
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto row = connection->query_row(sql, {id});
    if (!row) {
        return std::unexpected(row.error().message);
    }
    if (!*row || (*row)->column_type(0) != sqlite::StorageClass::Text) {
        return std::nullopt;
    }
    return (*row)->column_text(0);
}

// Without a settings service the default-constructed settings apply.
settings::SettingsCopy HistoryManager::current_settings() const {
    if (services_.settings == nullptr) {
        return settings::SettingsCopy();
    }
    return settings::read_copy(*services_.settings);
}

// A failed event is only logged under the caller's prefix, because the change to the history has
// already been made and must not be reported as failed.
void HistoryManager::announce_history_updated(std::string_view failure_prefix) const {
    if (services_.events == nullptr) {
        return;
    }
    if (auto sent = services_.events->emit("history-updated", nullptr); !sent) {
        log::error(kLogTarget, "{}: {}", failure_prefix, sent.error());
    }
}

// Without a task runner the task runs at once in the caller, so it is finished on return; with one
// it may outlive the call. Tasks must therefore own what they use and not refer to the caller's
// locals.
void HistoryManager::run_task(std::function<void()> task) const {
    if (services_.tasks == nullptr) {
        task();
        return;
    }
    services_.tasks->spawn(std::move(task));
}

void HistoryManager::run_blocking(std::function<void()> task) const {
    if (services_.tasks == nullptr) {
        task();
        return;
    }
    services_.tasks->spawn_blocking(std::move(task));
}

std::optional<std::filesystem::path> HistoryManager::recording_path(
    std::string_view file_name) const {
    // The name must be a single path component: "a.wav" gives a path in the recordings folder,
    // while "../a.wav" and ".." give none. A NUL is refused because the system would cut the name
    // there and open another file. Whether the file exists is left to the caller.
    if (file_name.empty() || file_name == "." || file_name == ".." ||
        file_name.find('/') != std::string_view::npos ||
        file_name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return recordings_dir_ / file_name;
}

std::expected<std::int64_t, std::string> HistoryManager::insert_entry(
    sqlite::Connection& connection, const HistorySaveRequest& request, std::int64_t timestamp,
    const std::string& file_name, const DisplayTitle& display) const {
    // Built from the time alone, unlike `display.title`, which is drawn from the texts. It is
    // bound below as a view, so it must live until the statement has run.
    const std::string title = format_history_title(timestamp);
    const auto hits = dictionary_hits_column(request.dictionary_hits);
    // Stays empty when the request has no metadata, so the column becomes NULL and not an empty
    // object.
    std::optional<std::string> metadata;
    if (request.screen_context_metadata) {
        metadata = screen_context_metadata_text(*request.screen_context_metadata);
    }
    using sqlite::text_or_null;
    // Values are matched to ?1 to ?31 by position alone. The fixed ones start a new entry as not
    // saved (0), not analysed, and with speaker labels shown (1).
    auto inserted =
        connection.execute(kInsertEntry, {std::string_view(file_name),
                                          timestamp,
                                          std::int64_t{0},
                                          std::string_view(title),
                                          std::string_view(request.transcription_text),
                                          text_or_null(request.post_processed_text),
                                          text_or_null(request.post_process_prompt),
                                          text_or_null(hits),
                                          text_or_null(request.pasted_text),
                                          text_or_null(request.source_language_detected),
                                          text_or_null(request.translation_target_language),
                                          text_or_null(request.translated_text),
                                          text_or_null(request.translation_route),
                                          text_or_null(request.translation_provider_id),
                                          text_or_null(request.translation_model_id),
                                          text_or_null(request.translation_origin),
                                          text_or_null(request.translation_destination),
                                          sqlite::boolean_or_null(request.tts_requested),
                                          text_or_null(request.tts_engine),
                                          text_or_null(request.tts_voice_id),
                                          text_or_null(request.tts_locale),
                                          text_or_null(request.tts_trigger),
                                          text_or_null(request.tts_status),
                                          text_or_null(metadata),
                                          sqlite::integer_or_null(request.duration_ms),
                                          std::string_view(display.title),
                                          to_word(display.source),
                                          "not_analyzed",
                                          std::int64_t{1},
                                          text_or_null(request.delivery_note),
                                          text_or_null(request.post_process_error)});
    if (!inserted) {
        return std::unexpected(inserted.error().message);
    }
    // SQLite keeps this number per connection, so inserts made through other connections cannot
    // change it; it must be read on the one that ran the insert.
    const std::int64_t id = connection.last_insert_rowid();
    log::debug(kLogTarget, "Saved transcription to database with id {}", id);
    return id;
}

std::expected<std::int64_t, std::string> HistoryManager::save_entry(
    const HistorySaveRequest& request) const {
    // Gives `samples` something to refer to when the request has none; static, so it outlives the
    // reference and is made once.
    static const std::vector<float> kNoSamples;
    const auto& samples = request.samples ? *request.samples : kNoSamples;
    // The writer refers to `samples` by reference, which holds because the other overload calls it
    // before returning and does not keep it.
    return save_entry(request, [&](const std::filesystem::path& folder, std::int64_t timestamp) {
        return write_new_recording(folder, timestamp, samples);
    });
}

std::expected<std::int64_t, std::string> HistoryManager::save_entry(
    const HistorySaveRequest& request, const RecordingWriter& write_recording) const {
    // Settled once, so that the recording, the row, the titles and the export all carry the same
    // time even if the clock moves on meanwhile.
    const std::int64_t timestamp = request.timestamp.value_or(now_seconds());
    auto file_name = write_recording(recordings_dir_, timestamp);
    if (!file_name) {
        return std::unexpected(file_name.error());
    }
    const auto display =
        generate_display_title(request.pasted_text, request.post_processed_text,
                               request.transcription_text, request.duration_ms, timestamp);
    // The connection lives only inside this lambda and is closed before the clean-up and the
    // follow-up work begin.
    auto id = [&]() -> std::expected<std::int64_t, std::string> {
        auto connection = open_connection();
        if (!connection) {
            return std::unexpected(connection.error());
        }
        return insert_entry(*connection, request, timestamp, *file_name, display);
    }();
    if (!id) {
        // No row will ever point at the recording.
        std::error_code ignored;
        // A failure to remove is ignored, so that the caller learns why the row could not be
        // stored.
        std::filesystem::remove(recordings_dir_ / *file_name, ignored);
        return id;
    }
    if (auto cleaned = cleanup_old_entries(); !cleaned) {
        return std::unexpected(cleaned.error());
    }
    announce_history_updated("Failed to emit history-updated event");
    // The task may run after this manager is gone, so it takes a copy along with the id and the
    // duration instead of `this` or the request.
    const HistoryManager copy = *this;
    const auto duration = request.duration_ms;
    run_task([copy, entry_id = *id, duration] {
        auto_analyze_history_speakers(copy, entry_id, duration);
    });
    // The export gets its entry from the request at hand instead of reading the row again. It
    // comes after the insert because it needs the id, and its outcome does not change the id
    // answered here.
    export_history_entry_markdown(copy,
                                  MarkdownExportEntry{
                                      .id = *id,
                                      .timestamp = timestamp,
                                      .transcription_text = request.transcription_text,
                                      .post_processed_text = request.post_processed_text,
                                      .pasted_text = request.pasted_text,
                                      .duration_ms = request.duration_ms,
                                      .display_title = display.title,
                                  },
                                  is_selection_rewrite(request));
    return *id;
}

}  // namespace wim_dax::history
