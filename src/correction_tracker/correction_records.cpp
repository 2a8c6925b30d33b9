#include "correction_tracker/correction_records.h"

#include <algorithm>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "correction_tracker/correction_record_fields.h"
#include "correction_tracker/plausibility.h"
#include "platform/json/json_text_source.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::correction_tracker {

using Status = CorrectionAutoApplyStatus;

std::string_view source_kind_name(CorrectionSourceKind kind) {
    return bindings::EnumNames<CorrectionSourceKind>::names[static_cast<std::size_t>(kind)];
}

CorrectionSourceKind resolve_source_kind(std::string_view stored_kind, bool user_approved,
                                         const std::optional<std::string>& source_app) {
    if (stored_kind == "manual") {
        return CorrectionSourceKind::Manual;
    }
    if (stored_kind == "observed_edit") {
        return CorrectionSourceKind::ObservedEdit;
    }
    if (stored_kind == "imported") {
        return CorrectionSourceKind::Imported;
    }
    if (!user_approved) {
        return CorrectionSourceKind::AutoLearned;
    }
    // Approved rows from before the kind was stored tell their origin by their source text.
    if (source_app == "manual") {
        return CorrectionSourceKind::Manual;
    }
    if (source_app == "imported") {
        return CorrectionSourceKind::Imported;
    }
    return CorrectionSourceKind::ObservedEdit;
}

std::uint32_t min_frequency_for(CorrectionSourceKind kind) {
    return kind == CorrectionSourceKind::ObservedEdit ? kMinObservedFrequency
                                                      : kMinLearnedFrequency;
}

CorrectionAutoApply evaluate_auto_apply(const StoredCorrection& row, CorrectionSourceKind kind) {
    CorrectionAutoApply verdict;
    verdict.min_frequency = min_frequency_for(kind);
    verdict.confirmations_remaining =
        row.frequency >= verdict.min_frequency ? 0 : verdict.min_frequency - row.frequency;
    verdict.effective_confidence = row.confidence;
    if (!row.is_active) {
        verdict.status = Status::Disabled;
        return verdict;
    }
    if (row.user_approved) {
        verdict.status = Status::Manual;
        verdict.eligible = true;
        verdict.effective_confidence = 1.0;
        verdict.confirmations_remaining = 0;
        return verdict;
    }
    const auto score = plausibility_score(row.original, row.corrected);
    if (!score) {
        verdict.status = Status::Blocked;
        return verdict;
    }
    verdict.effective_confidence = std::max(row.confidence, *score);
    if (row.frequency < verdict.min_frequency) {
        verdict.status = Status::Candidate;
    } else if (verdict.effective_confidence < kMinAutoApplyConfidence) {
        verdict.status = Status::LowConfidence;
    } else {
        verdict.status = Status::Active;
        verdict.eligible = true;
    }
    return verdict;
}

std::vector<std::string> normalize_bundle_ids(const std::vector<std::string>& ids) {
    std::vector<std::string> kept;
    for (const std::string& id : ids) {
        const std::string_view trimmed = text::trim(id);
        if (trimmed.empty() || std::ranges::any_of(kept, [&](const std::string& k) {
                return text::equals_ignore_ascii_case(k, trimmed);
            })) {
            continue;
        }
        kept.emplace_back(trimmed);
    }
    return kept;
}

std::vector<std::string> parse_disabled_bundle_ids(std::string_view stored) {
    json::JsonTextSource source(stored);
    auto ids = bindings::read_json<std::vector<std::string>>(source);
    if (!ids || !source.finish()) {
        return {};
    }
    return normalize_bundle_ids(*ids);
}

std::string disabled_bundle_ids_text(const std::vector<std::string>& ids) {
    return bindings::write_json_text(ids).value_or("[]");
}

nlohmann::ordered_json correction_json(const StoredCorrection& correction) {
    return bindings::write_json_value(correction).value_or(nlohmann::ordered_json());
}

nlohmann::ordered_json corrections_json(const std::vector<StoredCorrection>& corrections) {
    return bindings::write_json_value(corrections).value_or(nlohmann::ordered_json::array());
}

std::expected<std::string, std::string> compact_corrections_text(
    const std::vector<StoredCorrection>& corrections) {
    return bindings::write_json_text(corrections);
}

std::expected<std::vector<StoredCorrection>, std::string> read_corrections_json(
    std::string_view text) {
    json::JsonTextSource source(text);
    auto records = bindings::read_json<std::vector<StoredCorrection>>(source);
    if (!records) {
        return std::unexpected(records.error());
    }
    if (auto end = source.finish(); !end) {
        return std::unexpected(end.error());
    }
    return records;
}

}  // namespace wim_dax::correction_tracker
