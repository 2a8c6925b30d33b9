#include "correction_tracker/correction_type_tables.h"

namespace wim_dax::correction_tracker {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kStoredCorrectionFields[] = {
    {"id", "int64"},
    {"original", "string"},
    {"corrected", "string"},
    {"frequency", "uint32"},
    {"confidence", "float64"},
    {"exact_only", "bool", true},
    {"source_app", "string?"},
    {"source_kind", "CorrectionSourceKind", true},
    {"disabled_bundle_ids", "list<string>", true},
    {"first_seen", "int64"},
    {"last_seen", "int64"},
    {"is_active", "bool"},
    {"user_approved", "bool"},
    {"auto_apply", "CorrectionAutoApply", true},
};

constexpr VariantRow kCorrectionSourceKindVariants[] = {
    {"Manual"},
    {"ObservedEdit"},
    {"Imported"},
    {"AutoLearned"},
};

constexpr FieldRow kCorrectionAutoApplyFields[] = {
    {"status", "CorrectionAutoApplyStatus"}, {"eligible", "bool"},
    {"effective_confidence", "float64"},     {"min_frequency", "uint32"},
    {"min_confidence", "float64"},           {"confirmations_remaining", "uint32"},
};

constexpr VariantRow kCorrectionAutoApplyStatusVariants[] = {
    {"Candidate"}, {"Manual"}, {"Active"}, {"LowConfidence"}, {"Blocked"}, {"Disabled"},
};

constexpr FieldRow kDictionaryImportSummaryFields[] = {
    {"imported", "size"},
    {"skipped", "size"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "StoredCorrection",
              .module_path = "correction_tracker::store",
              .docs = "A stored correction entry, as returned to the frontend.",
              .fields = kStoredCorrectionFields},
    TypeTable{.name = "CorrectionSourceKind",
              .module_path = "correction_tracker::store",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kCorrectionSourceKindVariants},
    TypeTable{.name = "CorrectionAutoApply",
              .module_path = "correction_tracker::store",
              .fields = kCorrectionAutoApplyFields},
    TypeTable{.name = "CorrectionAutoApplyStatus",
              .module_path = "correction_tracker::store",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kCorrectionAutoApplyStatusVariants},
    TypeTable{.name = "DictionaryImportSummary",
              .module_path = "commands::corrections",
              .fields = kDictionaryImportSummaryFields},
};

}  // namespace

std::span<const bindings::TypeTable> correction_type_tables() {
    return kTables;
}

}  // namespace wim_dax::correction_tracker
