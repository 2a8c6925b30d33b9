// The four writes that add a pair or strengthen the row that holds it; each conflict clause
// decides what a new observation, an approval or an import may change.

#include "correction_tracker/correction_store.h"
#include "platform/log/log.h"
#include "platform/sqlite/transaction.h"
#include "platform/text/trim.h"

namespace wim_dax::correction_tracker {
namespace {

constexpr std::string_view kManualUpsert =
    "INSERT INTO auto_corrections (original, corrected, frequency, confidence, exact_only,\n"
    "    source_app, source_kind, first_seen, last_seen, is_active, user_approved)\n"
    "VALUES (?1, ?2, 0, 1.0, ?3, ?4, 'manual', ?5, ?5, 1, 1)\n"
    "ON CONFLICT(original, corrected) DO UPDATE SET\n"
    "    confidence = 1.0,\n"
    "    exact_only = excluded.exact_only,\n"
    "    source_app = excluded.source_app,\n"
    "    source_kind = excluded.source_kind,\n"
    "    last_seen = MAX(auto_corrections.last_seen, excluded.last_seen),\n"
    "    is_active = 1,\n"
    "    user_approved = 1";

constexpr std::string_view kObservedUpsert =
    "INSERT INTO auto_corrections (original, corrected, frequency, confidence, exact_only,\n"
    "    source_app, source_kind, first_seen, last_seen, is_active, user_approved)\n"
    "VALUES (?1, ?2, 1, ?3, 0, ?4, 'observed_edit', ?5, ?6, 1, 0)\n"
    "ON CONFLICT(original, corrected) DO UPDATE SET\n"
    "    frequency = MAX(auto_corrections.frequency + 1, excluded.frequency),\n"
    "    confidence = MAX(auto_corrections.confidence, excluded.confidence),\n"
    "    source_app = CASE\n"
    "        WHEN auto_corrections.user_approved = 1 THEN auto_corrections.source_app\n"
    "        ELSE COALESCE(excluded.source_app, auto_corrections.source_app)\n"
    "    END,\n"
    "    source_kind = CASE\n"
    "        WHEN auto_corrections.user_approved = 1 THEN auto_corrections.source_kind\n"
    "        ELSE excluded.source_kind\n"
    "    END,\n"
    "    last_seen = MAX(auto_corrections.last_seen, excluded.last_seen),\n"
    "    is_active = 1";

constexpr std::string_view kImportedEntryUpsert =
    "INSERT INTO auto_corrections (original, corrected, frequency, confidence, exact_only,\n"
    "    source_app, source_kind, first_seen, last_seen, is_active, user_approved)\n"
    "VALUES (?1, ?2, 1, 1.0, ?3, ?4, 'imported', ?5, ?5, 1, 1)\n"
    "ON CONFLICT(original, corrected) DO UPDATE SET\n"
    "    frequency = MAX(auto_corrections.frequency, excluded.frequency),\n"
    "    confidence = 1.0,\n"
    "    exact_only = excluded.exact_only,\n"
    "    source_app = excluded.source_app,\n"
    "    source_kind = excluded.source_kind,\n"
    "    last_seen = MAX(auto_corrections.last_seen, excluded.last_seen),\n"
    "    is_active = 1,\n"
    "    user_approved = 1";

constexpr std::string_view kJsonImportUpsert =
    "INSERT INTO auto_corrections (original, corrected, frequency, confidence, exact_only,\n"
    "    source_app, source_kind, disabled_bundle_ids, first_seen, last_seen, is_active,\n"
    "    user_approved)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'imported', ?7, ?8, ?9, ?10, ?11)\n"
    "ON CONFLICT(original, corrected) DO UPDATE SET\n"
    "    frequency = MAX(auto_corrections.frequency, excluded.frequency),\n"
    "    confidence = MAX(auto_corrections.confidence, excluded.confidence),\n"
    "    exact_only = excluded.exact_only,\n"
    "    source_app = excluded.source_app,\n"
    "    source_kind = excluded.source_kind,\n"
    "    disabled_bundle_ids = excluded.disabled_bundle_ids,\n"
    "    last_seen = MAX(auto_corrections.last_seen, excluded.last_seen),\n"
    "    is_active = 1,\n"
    "    user_approved = 1";

constexpr std::string_view kImportedSource = "imported";

std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

// A pair the import cannot apply: a blank side would become an empty spoken form.
bool has_blank_side(const StoredCorrection& record) {
    return text::is_blank(record.original) || text::is_blank(record.corrected);
}

// `sql` once for each row, all in one write transaction on a connection of its own: every row
// is written, or none. The rows are ready before the write lock is taken, so other users of
// the file wait only for the writes.
template <typename Rows, typename Bind>
std::expected<void, std::string> write_in_one_transaction(const std::filesystem::path& db_path,
                                                          std::string_view sql, const Rows& rows,
                                                          const Bind& bind) {
    auto connection = open_store_connection(db_path);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto transaction = sqlite::Transaction::begin(*connection);
    if (!transaction) {
        return std::unexpected(transaction.error().message);
    }
    auto statement = connection->prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error().message);
    }
    for (const auto& row : rows) {
        auto written = bind(*statement, row);
        if (written) {
            written = statement->run();
        }
        if (written) {
            written = statement->reset();
        }
        if (!written) {
            return std::unexpected(written.error().message);
        }
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(committed.error().message);
    }
    return {};
}

// A JSON record with its disabled list as the column holds it.
struct JsonImportRow {
    const StoredCorrection* record;
    std::string disabled;
};

}  // namespace

std::expected<void, std::string> CorrectionStore::execute(
    std::string_view sql, std::initializer_list<sqlite::Value> values) const {
    auto connection = open_store_connection(db_path_);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    if (auto ran = connection->execute(sql, values); !ran) {
        return std::unexpected(ran.error().message);
    }
    return {};
}

std::expected<void, std::string> CorrectionStore::upsert_manual_correction(
    std::string_view original, std::string_view corrected, bool exact_only,
    std::int64_t now) const {
    const std::string_view from = text::trim(original);
    const std::string_view to = text::trim(corrected);
    if (from.empty() || to.empty()) {
        return std::unexpected(std::string(kEmptyTextsError));
    }
    auto written = execute(kManualUpsert, {from, to, flag(exact_only), "manual", now});
    if (written) {
        log::debug(kStoreLogTarget,
                   "Added or approved manual correction '{}' → '{}' (exact_only: {})", from, to,
                   exact_only);
    }
    return written;
}

std::expected<void, std::string> CorrectionStore::record_observed_correction(
    std::string_view original, std::string_view corrected, double confidence,
    const std::optional<std::string>& source_app, std::int64_t first_seen,
    std::int64_t last_seen) const {
    auto written = execute(
        kObservedUpsert,
        {original, corrected, confidence, sqlite::text_or_null(source_app), first_seen, last_seen});
    if (written) {
        log::debug(kStoreLogTarget, "Learned observed correction '{}' → '{}' (conf: {:.2f})",
                   original, corrected, confidence);
    }
    return written;
}

std::expected<ImportedEntries, std::string> CorrectionStore::upsert_imported_entries(
    std::span<const DictionaryImportEntry> entries, std::int64_t now) const {
    ImportedEntries result;
    std::vector<DictionaryImportEntry> trimmed;
    trimmed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view from = text::trim(entries[i].original);
        const std::string_view to = text::trim(entries[i].corrected);
        if (from.empty() || to.empty()) {
            result.refused.push_back(i);
            continue;
        }
        trimmed.push_back({std::string(from), std::string(to), entries[i].exact_only});
    }
    auto written = write_in_one_transaction(
        db_path_, kImportedEntryUpsert, trimmed,
        [now](sqlite::Statement& statement, const DictionaryImportEntry& entry) {
            return statement.bind_all({std::string_view(entry.original),
                                       std::string_view(entry.corrected), flag(entry.exact_only),
                                       kImportedSource, now});
        });
    if (!written) {
        return std::unexpected(written.error());
    }
    for (const DictionaryImportEntry& entry : trimmed) {
        log::debug(kStoreLogTarget, "Imported correction '{}' → '{}' (exact_only: {})",
                   entry.original, entry.corrected, entry.exact_only);
    }
    result.written = trimmed.size();
    return result;
}

std::expected<std::size_t, std::string> CorrectionStore::import_corrections_json(
    std::string_view text) const {
    const auto records = read_corrections_json(text);
    if (!records) {
        return std::unexpected("Failed to parse corrections JSON: " + records.error());
    }
    std::vector<JsonImportRow> rows;
    rows.reserve(records->size());
    for (const StoredCorrection& record : *records) {
        if (!has_blank_side(record)) {
            rows.push_back({&record, disabled_bundle_ids_text(
                                         normalize_bundle_ids(record.disabled_bundle_ids))});
        }
    }
    auto written = write_in_one_transaction(
        db_path_, kJsonImportUpsert, rows,
        [](sqlite::Statement& statement, const JsonImportRow& row) {
            const StoredCorrection& record = *row.record;
            return statement.bind_all(
                {std::string_view(record.original), std::string_view(record.corrected),
                 std::int64_t{record.frequency}, record.confidence, flag(record.exact_only),
                 kImportedSource, std::string_view(row.disabled), record.first_seen,
                 record.last_seen, flag(record.is_active), std::int64_t{1}});
        });
    if (!written) {
        return std::unexpected(written.error());
    }
    log::info(kStoreLogTarget, "Imported {} corrections", rows.size());
    return rows.size();
}

}  // namespace wim_dax::correction_tracker
