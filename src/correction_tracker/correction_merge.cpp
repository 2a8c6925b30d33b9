// Learned corrections joining the personal dictionary before a dictation's dictionary step.

#include <algorithm>
#include <unordered_set>

#include "correction_tracker/correction_store.h"
#include "correction_tracker/plausibility.h"
#include "correction_tracker/store_rows.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/correction_tracking_enabled.h"
#include "settings/field/personal_dictionary.h"

namespace wim_dax::correction_tracker {
namespace {

using settings::DictionaryEntry;

constexpr std::string_view kActiveQuery =
    "SELECT original, corrected, frequency, confidence, exact_only, user_approved, source_kind, "
    "disabled_bundle_ids\n"
    "FROM auto_corrections\n"
    "WHERE is_active = 1\n"
    "ORDER BY user_approved DESC, frequency DESC, confidence DESC, last_seen DESC";

constexpr std::uint8_t kApprovedPriority = 255;
constexpr std::uint32_t kFrequencyCeiling = 50;
constexpr double kLearnedPriorityScale = 200.0;

struct ActiveRow {
    std::string original;
    std::string corrected;
    std::uint32_t frequency = 0;
    double confidence = 0.0;
    bool exact_only = false;
    bool user_approved = false;
    std::string source_kind;
    std::string disabled_bundle_ids;
};

std::expected<ActiveRow, std::string> read_row(const sqlite::Statement& statement) {
    const RowReader r(statement);
    ActiveRow row;
    std::string error;
    if (!take(r.text("original"), row.original, error) ||
        !take(r.text("corrected"), row.corrected, error) ||
        !take(r.u32("frequency"), row.frequency, error) ||
        !take(r.real("confidence"), row.confidence, error) ||
        !take(r.boolean("exact_only"), row.exact_only, error) ||
        !take(r.boolean("user_approved"), row.user_approved, error) ||
        !take(r.text("source_kind"), row.source_kind, error) ||
        !take(r.text("disabled_bundle_ids"), row.disabled_bundle_ids, error)) {
        return std::unexpected(error);
    }
    return row;
}

bool disabled_for(const ActiveRow& row, std::string_view target) {
    if (target.empty() || row.disabled_bundle_ids == "[]") {
        return false;
    }
    return std::ranges::any_of(
        parse_disabled_bundle_ids(row.disabled_bundle_ids),
        [&](const std::string& id) { return text::equals_ignore_ascii_case(id, target); });
}

// The row's priority when it may be applied: 255 for an approved row, else up to 200.
std::optional<std::uint8_t> applied_priority(const ActiveRow& row, bool tracking_enabled) {
    if (row.user_approved) {
        return kApprovedPriority;
    }
    if (!tracking_enabled) {
        return std::nullopt;
    }
    const std::uint32_t min_frequency =
        min_frequency_for(row.source_kind == "observed_edit" ? CorrectionSourceKind::ObservedEdit
                                                             : CorrectionSourceKind::AutoLearned);
    // The frequency test is cheap and settles many rows before the plausibility test runs.
    if (row.frequency < min_frequency) {
        return std::nullopt;
    }
    const auto score = plausibility_score(row.original, row.corrected);
    if (!score) {
        return std::nullopt;
    }
    const double effective = std::max(row.confidence, *score);
    if (effective < kMinAutoApplyConfidence) {
        return std::nullopt;
    }
    const double weight = static_cast<double>(std::min(row.frequency, kFrequencyCeiling)) /
                          static_cast<double>(kFrequencyCeiling);
    const auto priority = static_cast<long>(weight * effective * kLearnedPriorityScale);
    return static_cast<std::uint8_t>(std::min(priority, 200L));
}

std::expected<std::vector<DictionaryEntry>, std::string> applicable_corrections(
    const settings::AppSettings& settings, const std::filesystem::path& db_path,
    std::string_view target) {
    auto connection = open_store_connection(db_path);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto statement = connection->prepare(kActiveQuery);
    if (!statement) {
        return std::unexpected(statement.error().message);
    }
    std::vector<DictionaryEntry> taken;
    while (true) {
        const auto more = statement->step();
        if (!more) {
            return std::unexpected(more.error().message);
        }
        if (!*more) {
            return taken;
        }
        auto row = read_row(*statement);
        if (!row) {
            return std::unexpected(row.error());
        }
        if (disabled_for(*row, target)) {
            continue;
        }
        if (const auto priority =
                applied_priority(*row, settings::field::correction_tracking_enabled(settings))) {
            // A learned row from before pairs were stored without their shared marks.
            LearnedPair pair = row->user_approved ? LearnedPair{std::move(row->original),
                                                                std::move(row->corrected)}
                                                  : learned_pair(row->original, row->corrected);
            taken.push_back({.spoken = std::move(pair.original),
                             .written = std::move(pair.corrected),
                             .priority = *priority,
                             .case_sensitive = false,
                             .exact_only = row->exact_only});
        }
    }
}

}  // namespace

std::vector<DictionaryEntry> load_active_corrections(
    const settings::AppSettings& settings, const CorrectionStore& store,
    const std::optional<std::string>& target_bundle_id) {
    const std::string_view target =
        target_bundle_id ? text::trim(*target_bundle_id) : std::string_view();
    auto corrections = applicable_corrections(settings, store.db_path(), target);
    if (!corrections) {
        log::warn(kStoreLogTarget, "Failed to load corrections from store: {}",
                  corrections.error());
        return settings::field::personal_dictionary(settings);
    }
    std::vector<DictionaryEntry> merged = settings::field::personal_dictionary(settings);
    std::unordered_set<std::string> own_forms;
    for (const DictionaryEntry& entry : settings::field::personal_dictionary(settings)) {
        own_forms.insert(text::to_lower(entry.spoken));
    }
    // The user's own entry wins over a learned one for the same spoken form.
    for (DictionaryEntry& entry : *corrections) {
        if (!own_forms.contains(text::to_lower(entry.spoken))) {
            merged.push_back(std::move(entry));
        }
    }
    return merged;
}

}  // namespace wim_dax::correction_tracker
