// The database file: its schema steps, and the open that sets an unusable file aside.

#include <array>
#include <system_error>

#include <fmt/core.h>

#include "correction_tracker/correction_store.h"
#include "correction_tracker/unix_time.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::correction_tracker {
namespace {

namespace fs = std::filesystem;

// The version a fully migrated file carries, and also the number of steps below: a file at version
// n has had the first n steps run. A new step needs this raised by one.
constexpr int kLatestVersion = 4;
constexpr std::string_view kTooHighError =
    "Attempt to migrate a database with a migration number that is too high";

// The step at index i takes a file from version i to i + 1. The order matters, as the ALTER steps
// need the table made by the first one, and rows already there receive the column defaults. A
// change to an earlier step would not reach files that are past it. The UNIQUE clause makes a
// plain INSERT of an existing original and corrected pair replace the old row instead of failing.
constexpr std::array<std::string_view, kLatestVersion> kSchemaSteps = {
    "CREATE TABLE IF NOT EXISTS auto_corrections (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    original TEXT NOT NULL,\n"
    "    corrected TEXT NOT NULL,\n"
    "    frequency INTEGER NOT NULL DEFAULT 1,\n"
    "    confidence REAL NOT NULL DEFAULT 0.5,\n"
    "    source_app TEXT,\n"
    "    first_seen INTEGER NOT NULL,\n"
    "    last_seen INTEGER NOT NULL,\n"
    "    is_active BOOLEAN NOT NULL DEFAULT 1,\n"
    "    user_approved BOOLEAN NOT NULL DEFAULT 0,\n"
    "    UNIQUE(original, corrected) ON CONFLICT REPLACE\n"
    ");",
    "ALTER TABLE auto_corrections ADD COLUMN exact_only BOOLEAN NOT NULL DEFAULT 0;",
    "ALTER TABLE auto_corrections ADD COLUMN source_kind TEXT NOT NULL DEFAULT 'auto_learned';",
    "ALTER TABLE auto_corrections ADD COLUMN disabled_bundle_ids TEXT NOT NULL DEFAULT '[]';",
};

// SQLite keeps this number in the file header and reports 0 for a new database, so a new file goes
// through all the steps.
std::expected<int, std::string> user_version(sqlite::Connection& connection) {
    auto row = connection.query_row("PRAGMA user_version");
    if (!row) {
        return std::unexpected(row.error().message);
    }
    return *row ? static_cast<int>((*row)->column_int64(0)) : 0;
}

// The steps after `from`, and the new version, in one transaction.
std::expected<void, std::string> migrate(sqlite::Connection& connection, int from) {
    // A file with a higher version has a schema this code does not know, so nothing in it is
    // changed. The wording of the error matters: unusable_reason() recognises this case by its
    // text.
    if (from > kLatestVersion) {
        return std::unexpected(std::string(kTooHighError));
    }
    if (from == kLatestVersion) {
        return {};
    }
    // From version 2, for example, the batch holds the steps at index 2 and 3, which add
    // source_kind and disabled_bundle_ids, and then sets the version to 4. The version is written
    // inside the transaction, so the columns and the number change together or not at all.
    std::string batch = "BEGIN;\n";
    for (int step = from; step < kLatestVersion; ++step) {
        batch += std::string(kSchemaSteps[static_cast<std::size_t>(step)]) + "\n";
    }
    batch += fmt::format("PRAGMA user_version = {};\nCOMMIT;", kLatestVersion);
    // A failing statement can leave the transaction open, hence the rollback. Its own result is
    // dropped so that the caller gets the error that stopped the migration.
    if (auto ran = connection.execute_batch(batch); !ran) {
        (void)connection.execute_batch("ROLLBACK;");
        return std::unexpected(ran.error().message);
    }
    return {};
}

// Sorts an error by its text into a short tag, which later becomes part of the backup's file name.
// No value means the error does not show the file itself to be unusable, as with a lock or a
// missing permission, and open() then leaves the file where it is.
std::optional<std::string> unusable_reason(const std::string& error) {
    if (error.find("DatabaseTooFarAhead") != std::string::npos ||
        error.find("migration number that is too high") != std::string::npos) {
        return "too-far-ahead";
    }
    constexpr auto kCorruptPhrases = std::to_array<std::string_view>(
        {"database disk image is malformed", "file is not a database", "file is encrypted",
         "unsupported file format", "malformed database schema", "database corruption",
         "not an sqlite database"});
    // The phrases are written in lower case, so the error is lowered first and its capitals make
    // no difference.
    const std::string lower = text::to_lower_ascii(error);
    for (const std::string_view phrase : kCorruptPhrases) {
        if (lower.find(phrase) != std::string::npos) {
            return "corrupt";
        }
    }
    return std::nullopt;
}

// Whether the file's metadata can be read; as a rule, whether it is there.
bool metadata_readable(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && status.type() != fs::file_type::not_found;
}

// Copies first and removes after, so a failed copy leaves the source in place. When only the
// removal fails, both files exist and the caller still gets an error.
std::expected<void, std::string> move_aside(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
        return std::unexpected(
            fmt::format("copy '{}' to '{}': {}", from.string(), to.string(), error.message()));
    }
    fs::remove(from, error);
    if (error) {
        return std::unexpected(fmt::format("remove '{}': {}", from.string(), error.message()));
    }
    return {};
}

// The file and its side files copied beside it under the backup name, then removed.
std::expected<fs::path, std::string> backup_incompatible_database(const fs::path& db_path,
                                                                  const std::string& reason) {
    // For a file data.db, the reason corrupt and the time 1700000000, the name is
    // data.db.incompatible-corrupt-1700000000.bak, in the same directory.
    const fs::path backup =
        db_path.parent_path() / fmt::format("{}.incompatible-{}-{}.bak",
                                            db_path.filename().string(), reason, unix_now_secs());
    auto moved = move_aside(db_path, backup);
    // SQLite finds its write-ahead log and shared memory file by the database's name plus these
    // suffixes. Left behind, they would lie beside the fresh database as if they were its own;
    // moved, they keep matching the backup's name. The first failure ends the loop.
    for (const std::string_view suffix : {"-wal", "-shm"}) {
        if (!moved) {
            break;
        }
        const fs::path side = db_path.string() + std::string(suffix);
        if (metadata_readable(side)) {
            moved = move_aside(side, backup.string() + std::string(suffix));
        }
    }
    if (!moved) {
        return std::unexpected("Failed to back up incompatible corrections database: " +
                               moved.error());
    }
    return backup;
}

}  // namespace

std::expected<sqlite::Connection, std::string> open_store_connection(const fs::path& db_path) {
    // Another connection's lock is waited for up to five seconds before the call fails as busy.
    auto connection = sqlite::Connection::open(db_path, {.busy_timeout_ms = 5000});
    if (!connection) {
        return std::unexpected(connection.error().message);
    }
    return std::move(*connection);
}

// Brings the file to the latest version or returns the error as text, which open() then
// classifies. The connection is local, so it is destroyed before open() moves the file aside.
std::expected<void, std::string> CorrectionStore::initialize_database(const fs::path& db_path) {
    log::info(kStoreLogTarget, "Initializing corrections database at {}", db_path.string());
    auto connection = open_store_connection(db_path);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    const auto before = user_version(*connection);
    if (!before) {
        return std::unexpected(before.error());
    }
    log::debug(kStoreLogTarget, "Corrections database version before migration: {}", *before);
    if (auto migrated = migrate(*connection, *before); !migrated) {
        return migrated;
    }
    // The version is read back from the file, so the log tells what was stored and not what was
    // intended.
    const auto after = user_version(*connection);
    if (!after) {
        return std::unexpected(after.error());
    }
    if (*before < *after) {
        log::info(kStoreLogTarget, "Corrections database migrated from version {} to {}", *before,
                  *after);
    } else {
        log::debug(kStoreLogTarget, "Corrections database already at latest version {}", *after);
    }
    return {};
}

// Tries the existing file first. If its error marks it as unusable, the file is set aside and a
// fresh database is made once; a second failure is returned, not retried. On success the store is
// given the path only, as the connection used for the set-up is gone by then.
std::expected<std::shared_ptr<CorrectionStore>, std::string> CorrectionStore::open(
    const fs::path& data_dir) {
    fs::path db_path = data_dir / kCorrectionsFile;
    auto initialized = initialize_database(db_path);
    if (initialized) {
        return std::shared_ptr<CorrectionStore>(new CorrectionStore(std::move(db_path)));
    }
    const auto reason = unusable_reason(initialized.error());
    // Errors of other kinds go back to the caller with the file untouched, so a passing problem
    // does not cost the user the learned corrections.
    if (!reason) {
        return std::unexpected(initialized.error());
    }
    log::warn(kStoreLogTarget,
              "Corrections database is unusable ({}); backing it up and starting a fresh "
              "database: {}",
              *reason, initialized.error());
    // With no file to read there is nothing to back up. If the backup fails, open() stops here and
    // does not build a new database over the old one.
    if (metadata_readable(db_path)) {
        const auto backup = backup_incompatible_database(db_path, *reason);
        if (!backup) {
            return std::unexpected(backup.error());
        }
        log::warn(kStoreLogTarget, "Backed up incompatible corrections database to '{}'",
                  backup->string());
    }
    if (auto fresh = initialize_database(db_path); !fresh) {
        return std::unexpected("Failed to initialize fresh corrections database: " + fresh.error());
    }
    return std::shared_ptr<CorrectionStore>(new CorrectionStore(std::move(db_path)));
}

}  // namespace wim_dax::correction_tracker
