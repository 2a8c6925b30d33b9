#pragma once

// The boundary tables of a capture's payload and its snippets; their JSON is made from these.

#include "bindings/record_traits.h"
#include "screen_context/capture_payload.h"

namespace wim_dax::bindings {

#define WIM_DAX_FIELD(member, ...) f(FieldInfo{#member __VA_OPT__(, ) __VA_ARGS__}, r.member)

template <>
struct RecordTraits<screen_context::NativeScreenContextSnippet> {
    static constexpr std::string_view name = "NativeScreenContextSnippet";
    static constexpr std::string_view module_path = "screen_context";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(text, Presence::Required);
        WIM_DAX_FIELD(confidence, Presence::Required);
        WIM_DAX_FIELD(x, Presence::Required);
        WIM_DAX_FIELD(y, Presence::Required);
        WIM_DAX_FIELD(width, Presence::Required);
        WIM_DAX_FIELD(height, Presence::Required);
    }
};

template <>
struct RecordTraits<screen_context::NativeScreenContextPayload> {
    static constexpr std::string_view name = "NativeScreenContextPayload";
    static constexpr std::string_view module_path = "screen_context";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(display_id, Presence::Required);
        WIM_DAX_FIELD(captured_at_ms, Presence::Required);
        WIM_DAX_FIELD(snippets, Presence::Required);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
