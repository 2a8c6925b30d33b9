/*
 * Lists the fields of PostProcessRouteDebug for the bindings by passing each one, with its name
 * and a Required mark, to a visitor in declaration order.
 */
#pragma once

// The boundary table of the route analysis the pages' diagnostics show; its JSON and
// description are made from it.

#include "actions/route.h"
#include "bindings/record_traits.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<actions::PostProcessRouteDebug> {
    static constexpr std::string_view name = "PostProcessRouteDebug";
    static constexpr std::string_view module_path = "actions::route";
    // R is deduced, so one table serves a const record as well as one being filled in.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"route", Presence::Required}, r.route);
        // The one field that names its type; the empty braces skip the FieldInfo member before it.
        f(FieldInfo{"word_count", Presence::Required, {}, "usize"}, r.word_count);
        f(FieldInfo{"has_correction_cue", Presence::Required}, r.has_correction_cue);
        f(FieldInfo{"has_list_cue", Presence::Required}, r.has_list_cue);
        f(FieldInfo{"has_paragraph_cue", Presence::Required}, r.has_paragraph_cue);
        f(FieldInfo{"has_transform_cue", Presence::Required}, r.has_transform_cue);
        f(FieldInfo{"has_technical_tokens", Presence::Required}, r.has_technical_tokens);
        f(FieldInfo{"looks_incomplete", Presence::Required}, r.looks_incomplete);
        f(FieldInfo{"score", Presence::Required}, r.score);
    }
};

}  // namespace wim_dax::bindings
