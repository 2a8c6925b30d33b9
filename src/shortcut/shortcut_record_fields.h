#pragma once

// The boundary tables of the shortcut command results; their JSON and descriptions are made
// from these.

#include "bindings/record_traits.h"
#include "settings/record_fields.h"
#include "shortcut/binding_commands.h"
#include "shortcut/keyboard_backend.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<shortcut::BindingResponse> {
    static constexpr std::string_view name = "BindingResponse";
    static constexpr std::string_view module_path = "shortcut";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"success", Presence::Required}, r.success);
        f(FieldInfo{"binding", Presence::RequiredInArray}, r.binding);
        f(FieldInfo{"error", Presence::RequiredInArray}, r.error);
    }
};

template <>
struct RecordTraits<shortcut::ImplementationChangeResult> {
    static constexpr std::string_view name = "ImplementationChangeResult";
    static constexpr std::string_view module_path = "shortcut";
    static constexpr std::string_view docs = "Result of changing keyboard implementation";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"success", Presence::Required}, r.success);
        f(FieldInfo{"reset_bindings", Presence::Required}.documented(
              "List of binding IDs that were reset to defaults due to incompatibility"),
          r.reset_bindings);
    }
};

}  // namespace wim_dax::bindings
