#pragma once

// The corrections database in the data directory. The store holds only its path: every
// operation opens a connection of its own, and SQLite's file locking orders the writers.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "correction_tracker/correction_records.h"
#include "platform/sqlite/sqlite.h"
#include "settings/settings_types.h"

namespace wim_dax::correction_tracker {

inline constexpr std::string_view kCorrectionsFile = "corrections.db";
inline constexpr std::string_view kStoreLogTarget = "wim_dax::correction_tracker::store";
inline constexpr std::string_view kEmptyTextsError =
    "Original and corrected text must not be empty";

// One pair of a dictionary file, as its parser found it.
struct DictionaryImportEntry {
    std::string original;
    std::string corrected;
    bool exact_only = false;
    bool operator==(const DictionaryImportEntry&) const = default;
};

// What a dictionary import wrote: the entries with a blank side are refused and not written.
struct ImportedEntries {
    std::size_t written = 0;
    std::vector<std::size_t> refused;  // positions in the entries given
};

// Read-write, created when missing, waiting up to 5000 ms for a lock; the message is SQLite's.
std::expected<sqlite::Connection, std::string> open_store_connection(
    const std::filesystem::path& db_path);

class CorrectionStore {
public:
    // Opens, creates or upgrades the database; a file that is too new or damaged is set aside
    // under a backup name and replaced by a fresh one.
    static std::expected<std::shared_ptr<CorrectionStore>, std::string> open(
        const std::filesystem::path& data_dir);
    // Brings the schema to the current version in one transaction.
    static std::expected<void, std::string> initialize_database(
        const std::filesystem::path& db_path);

    const std::filesystem::path& db_path() const { return db_path_; }

    // Every row, newest `last_seen` first, with its auto-apply verdict.
    std::expected<std::vector<StoredCorrection>, std::string> list_corrections() const;

    std::expected<void, std::string> upsert_manual_correction(std::string_view original,
                                                              std::string_view corrected,
                                                              bool exact_only,
                                                              std::int64_t now) const;
    std::expected<void, std::string> record_observed_correction(
        std::string_view original, std::string_view corrected, double confidence,
        const std::optional<std::string>& source_app, std::int64_t first_seen,
        std::int64_t last_seen) const;
    // Both texts of each entry trimmed, in one transaction: a database error writes none.
    std::expected<ImportedEntries, std::string> upsert_imported_entries(
        std::span<const DictionaryImportEntry> entries, std::int64_t now) const;
    // The number of records written, all in one transaction: a text that does not read or a
    // database error writes nothing.
    std::expected<std::size_t, std::string> import_corrections_json(std::string_view text) const;

    std::expected<void, std::string> delete_correction(std::int64_t id) const;
    // Trims both texts; another row holding the new pair is replaced by this one.
    std::expected<void, std::string> update_correction(std::int64_t id, std::string_view original,
                                                       std::string_view corrected) const;
    std::expected<void, std::string> toggle_correction(std::int64_t id, bool active) const;
    std::expected<void, std::string> set_correction_disabled_apps(
        std::int64_t id, const std::vector<std::string>& bundle_ids) const;
    std::expected<void, std::string> clear_all_corrections() const;

private:
    explicit CorrectionStore(std::filesystem::path db_path) : db_path_(std::move(db_path)) {}

    std::expected<void, std::string> execute(std::string_view sql,
                                             std::initializer_list<sqlite::Value> values) const;

    std::filesystem::path db_path_;
};

// The personal dictionary followed by the learned corrections that may be applied in the target
// application. Never fails: an unreadable store leaves the personal dictionary as it is.
std::vector<settings::DictionaryEntry> load_active_corrections(
    const settings::AppSettings& settings, const CorrectionStore& store,
    const std::optional<std::string>& target_bundle_id);

}  // namespace wim_dax::correction_tracker
