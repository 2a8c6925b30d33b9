#include "correction_tracker/correction_store.h"
#include "correction_tracker/store_rows.h"

namespace wim_dax::correction_tracker {
namespace {

constexpr std::string_view kListQuery =
    "SELECT id, original, corrected, frequency, confidence, exact_only, source_app, source_kind,\n"
    "       disabled_bundle_ids, first_seen, last_seen, is_active, user_approved\n"
    "FROM auto_corrections\n"
    "ORDER BY last_seen DESC";

std::expected<StoredCorrection, std::string> read_correction(const sqlite::Statement& row) {
    const RowReader r(row);
    StoredCorrection c;
    std::string kind;
    std::string disabled;
    std::string error;
    if (!take(r.integer("id"), c.id, error) || !take(r.text("original"), c.original, error) ||
        !take(r.text("corrected"), c.corrected, error) ||
        !take(r.u32("frequency"), c.frequency, error) ||
        !take(r.real("confidence"), c.confidence, error) ||
        !take(r.boolean("exact_only"), c.exact_only, error) ||
        !take(r.optional_text("source_app"), c.source_app, error) ||
        !take(r.text("source_kind"), kind, error) ||
        !take(r.text("disabled_bundle_ids"), disabled, error) ||
        !take(r.integer("first_seen"), c.first_seen, error) ||
        !take(r.integer("last_seen"), c.last_seen, error) ||
        !take(r.boolean("is_active"), c.is_active, error) ||
        !take(r.boolean("user_approved"), c.user_approved, error)) {
        return std::unexpected(error);
    }
    c.disabled_bundle_ids = parse_disabled_bundle_ids(disabled);
    c.source_kind = resolve_source_kind(kind, c.user_approved, c.source_app);
    c.auto_apply = evaluate_auto_apply(c, c.source_kind);
    return c;
}

}  // namespace

std::expected<std::vector<StoredCorrection>, std::string> CorrectionStore::list_corrections()
    const {
    auto connection = open_store_connection(db_path_);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto statement = connection->prepare(kListQuery);
    if (!statement) {
        return std::unexpected(statement.error().message);
    }
    std::vector<StoredCorrection> corrections;
    while (true) {
        const auto more = statement->step();
        if (!more) {
            return std::unexpected(more.error().message);
        }
        if (!*more) {
            return corrections;
        }
        auto correction = read_correction(*statement);
        if (!correction) {
            return std::unexpected(correction.error());
        }
        corrections.push_back(std::move(*correction));
    }
}

}  // namespace wim_dax::correction_tracker
