#pragma once

// One stored correction as the pages and the local API see it, its origin and whether it may be
// applied to new dictations without the user's say.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::correction_tracker {

enum class CorrectionSourceKind { Manual, ObservedEdit, Imported, AutoLearned };

enum class CorrectionAutoApplyStatus {
    Candidate,
    Manual,
    Active,
    LowConfidence,
    Blocked,
    Disabled
};

inline constexpr double kMinAutoApplyConfidence = 0.74;
inline constexpr std::uint32_t kMinObservedFrequency = 1;
inline constexpr std::uint32_t kMinLearnedFrequency = 3;

struct CorrectionAutoApply {
    CorrectionAutoApplyStatus status = CorrectionAutoApplyStatus::Candidate;
    bool eligible = false;
    double effective_confidence = 0.0;
    std::uint32_t min_frequency = kMinLearnedFrequency;
    double min_confidence = kMinAutoApplyConfidence;
    std::uint32_t confirmations_remaining = 0;
    bool operator==(const CorrectionAutoApply&) const = default;
};

struct StoredCorrection {
    std::int64_t id = 0;
    std::string original;
    std::string corrected;
    std::uint32_t frequency = 0;
    double confidence = 0.0;
    bool exact_only = false;
    std::optional<std::string> source_app;
    CorrectionSourceKind source_kind = CorrectionSourceKind::AutoLearned;
    std::vector<std::string> disabled_bundle_ids;
    std::int64_t first_seen = 0;
    std::int64_t last_seen = 0;
    bool is_active = false;
    bool user_approved = false;
    CorrectionAutoApply auto_apply;  // evaluated when the store lists the row
    bool operator==(const StoredCorrection&) const = default;
};

std::string_view source_kind_name(CorrectionSourceKind kind);

// The origin of a row, also for rows written before the kind had a column of its own.
CorrectionSourceKind resolve_source_kind(std::string_view stored_kind, bool user_approved,
                                         const std::optional<std::string>& source_app);

// The minimum number of confirmations a learned row of this kind needs.
std::uint32_t min_frequency_for(CorrectionSourceKind kind);

CorrectionAutoApply evaluate_auto_apply(const StoredCorrection& row, CorrectionSourceKind kind);

// Trimmed, blanks dropped, later ASCII-case-insensitive repeats dropped; first forms in order.
std::vector<std::string> normalize_bundle_ids(const std::vector<std::string>& ids);
// The stored JSON array of strings, normalised; anything else reads as no applications.
std::vector<std::string> parse_disabled_bundle_ids(std::string_view stored);
// The compact JSON array text the column holds.
std::string disabled_bundle_ids_text(const std::vector<std::string>& ids);

nlohmann::ordered_json correction_json(const StoredCorrection& correction);
nlohmann::ordered_json corrections_json(const std::vector<StoredCorrection>& corrections);
// Compact JSON array text, as the local API answers it.
std::expected<std::string, std::string> compact_corrections_text(
    const std::vector<StoredCorrection>& corrections);
// The whole text must be one JSON array of records; the message is the reader's.
std::expected<std::vector<StoredCorrection>, std::string> read_corrections_json(
    std::string_view text);

}  // namespace wim_dax::correction_tracker
