#pragma once

// The boundary tables of the screen-context diagnostics and the capture status; their JSON and
// descriptions are made from these. A nullable field without default reads a missing key as
// null.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "history/history_record_fields.h"
#include "screen_context/context_capture_manager.h"

namespace wim_dax::bindings {

#define WIM_DAX_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)

template <>
struct RecordTraits<screen_context::ScreenContextDiagnostics> {
    static constexpr std::string_view name = "ScreenContextDiagnostics";
    static constexpr std::string_view module_path = "screen_context";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(status, Presence::Required);
        WIM_DAX_FIELD(has_screen_permission, Presence::Required);
        f(FieldInfo{"cache_size", Presence::Required, {}, "usize"}, r.cache_size);
        WIM_DAX_FIELD(latest_capture_at_ms, Presence::RequiredInArray);
        WIM_DAX_FIELD(latest_context_age_ms, Presence::RequiredInArray);
        WIM_DAX_FIELD(latest_display_id, Presence::RequiredInArray);
        WIM_DAX_FIELD(latest_source, Presence::RequiredInArray);
        WIM_DAX_FIELD(latest_preview_text, Presence::RequiredInArray);
        WIM_DAX_FIELD(last_error, Presence::RequiredInArray);
        WIM_DAX_FIELD(latest_capture_duration_ms, Presence::RequiredInArray);
        WIM_DAX_FIELD(capture_health, Presence::RequiredInArray);
        WIM_DAX_FIELD(capture_health_reason, Presence::RequiredInArray);
        WIM_DAX_FIELD(capture_route, Presence::RequiredInArray);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
