/*
 * Each RecordTraits specialization lets generic code walk one record: its `fields` calls a visitor
 * once per listed member, passing the key's description and the member itself. The order of those
 * calls is the order of the keys, so moving a line changes what a visitor sees. A member that is
 * not listed here stays invisible to every visitor that goes through `fields`.
 */
#pragma once

// The boundary tables of the refinement result and the resolved write rule: keys in
// declaration order and what a missing key means. Their JSON and descriptions are made from
// these.

#include "bindings/record_traits.h"
#include "settings/record_fields.h"
#include "text_rules/post_process_result.h"
#include "text_rules/write_rule_records.h"

namespace wim_dax::bindings {

// Relies on the names `f` and `r` of the enclosing function. The key is the member's own spelling,
// so renaming a member renames its key. For example, WIM_DAX_FIELD(mode, Presence::Required)
// becomes f(FieldInfo{"mode", Presence::Required}, r.mode); __VA_OPT__ leaves out the comma when
// no presence is given.
#define WIM_DAX_FIELD(member, ...) f(FieldInfo{#member __VA_OPT__(, ) __VA_ARGS__}, r.member)

template <>
struct RecordTraits<text_rules::ContextImpactMetadata> {
    static constexpr std::string_view name = "ContextImpactMetadata";
    // Unlike the other records here, this one is listed under "screen_context".
    static constexpr std::string_view module_path = "screen_context";
    // R is deduced, so the same list serves a const record for reading and a mutable one for
    // filling. The visitor is called as an lvalue and never forwarded, because it is used again
    // for the next field.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(dictionary_context_hits, Presence::Required);
        WIM_DAX_FIELD(snippet_context_hits, Presence::Required);
        WIM_DAX_FIELD(context_changed_output, Presence::Required);
        WIM_DAX_FIELD(context_sent_externally, Presence::Required);
    }
};

template <>
struct RecordTraits<text_rules::PostProcessEdits> {
    static constexpr std::string_view name = "PostProcessEdits";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(removed_false_starts, Presence::Required);
        WIM_DAX_FIELD(removed_fillers, Presence::Required);
        WIM_DAX_FIELD(added_bullets, Presence::Required);
        WIM_DAX_FIELD(added_paragraphs, Presence::Required);
    }
};

template <>
struct RecordTraits<text_rules::ActiveAppContext> {
    static constexpr std::string_view name = "ActiveAppContext";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(bundle_id, Presence::Required);
        WIM_DAX_FIELD(localized_name, Presence::Required);
    }
};

// A nullable field without default reads a missing key as null.
template <>
struct RecordTraits<text_rules::PostProcessResult> {
    static constexpr std::string_view name = "PostProcessResult";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(raw_text, Presence::Required);
        WIM_DAX_FIELD(normalized_text, Presence::Required);
        WIM_DAX_FIELD(final_text, Presence::Required);
        WIM_DAX_FIELD(dictionary_hits, Presence::Required);
        // No presence is passed, so FieldInfo gets the key alone.
        WIM_DAX_FIELD(context_impact);
        WIM_DAX_FIELD(edits, Presence::Required);
        WIM_DAX_FIELD(mode, Presence::Required);
        WIM_DAX_FIELD(cleanup_level, Presence::Required);
        WIM_DAX_FIELD(active_app_context, Presence::RequiredInArray);
        WIM_DAX_FIELD(applied_tone_id, Presence::RequiredInArray);
    }
};

template <>
struct RecordTraits<text_rules::ResolvedWriteRule> {
    static constexpr std::string_view name = "ResolvedWriteRule";
    static constexpr std::string_view module_path = "post_processing";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(rule_id, Presence::Required);
        WIM_DAX_FIELD(rule_name, Presence::Required);
        WIM_DAX_FIELD(matched_bundle_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(matched_app_name, Presence::RequiredInArray);
        WIM_DAX_FIELD(matched_url, Presence::RequiredInArray);
        WIM_DAX_FIELD(matched_url_pattern, Presence::RequiredInArray);
        WIM_DAX_FIELD(overrides, Presence::Required);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
