#pragma once

// The boundary tables of the correction records: keys in declaration order and which keys a
// reader may miss. Their JSON and descriptions are made from these; a nullable field without
// default reads a missing key as null.

#include <array>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "correction_tracker/correction_records.h"

namespace wim_dax::bindings {

template <>
struct EnumNames<correction_tracker::CorrectionSourceKind> {
    static constexpr std::string_view name = "CorrectionSourceKind";
    static constexpr std::string_view module_path = "correction_tracker::store";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array names =
        std::to_array<std::string_view>({"manual", "observed_edit", "imported", "auto_learned"});
};

template <>
struct EnumNames<correction_tracker::CorrectionAutoApplyStatus> {
    static constexpr std::string_view name = "CorrectionAutoApplyStatus";
    static constexpr std::string_view module_path = "correction_tracker::store";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array names = std::to_array<std::string_view>(
        {"candidate", "manual", "active", "low_confidence", "blocked", "disabled"});
};

#define WIM_DAX_FIELD(member, ...) f(FieldInfo{#member __VA_OPT__(, ) __VA_ARGS__}, r.member)

template <>
struct RecordTraits<correction_tracker::CorrectionAutoApply> {
    static constexpr std::string_view name = "CorrectionAutoApply";
    static constexpr std::string_view module_path = "correction_tracker::store";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(status, Presence::Required);
        WIM_DAX_FIELD(eligible, Presence::Required);
        WIM_DAX_FIELD(effective_confidence, Presence::Required);
        WIM_DAX_FIELD(min_frequency, Presence::Required);
        WIM_DAX_FIELD(min_confidence, Presence::Required);
        WIM_DAX_FIELD(confirmations_remaining, Presence::Required);
    }
};

template <>
struct RecordTraits<correction_tracker::StoredCorrection> {
    static constexpr std::string_view name = "StoredCorrection";
    static constexpr std::string_view module_path = "correction_tracker::store";
    static constexpr std::string_view docs =
        "A stored correction entry, as returned to the frontend.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(original, Presence::Required);
        WIM_DAX_FIELD(corrected, Presence::Required);
        WIM_DAX_FIELD(frequency, Presence::Required);
        WIM_DAX_FIELD(confidence, Presence::Required);
        WIM_DAX_FIELD(exact_only);
        WIM_DAX_FIELD(source_app, Presence::RequiredInArray);
        WIM_DAX_FIELD(source_kind);
        WIM_DAX_FIELD(disabled_bundle_ids);
        WIM_DAX_FIELD(first_seen, Presence::Required);
        WIM_DAX_FIELD(last_seen, Presence::Required);
        WIM_DAX_FIELD(is_active, Presence::Required);
        WIM_DAX_FIELD(user_approved, Presence::Required);
        WIM_DAX_FIELD(auto_apply);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
