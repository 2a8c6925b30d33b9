#pragma once

// The boundary table of the external model storage status; its JSON and description are made
// from it.

#include "bindings/record_traits.h"
#include "core/storage/model_storage_roots.h"

namespace wim_dax::bindings {

// A nullable field without default reads a missing key as null.
template <>
struct RecordTraits<core::ExternalModelStorageStatus> {
    static constexpr std::string_view name = "ExternalModelStorageStatus";
    static constexpr std::string_view module_path = "external_model_storage";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"enabled", Presence::Required}, r.enabled);
        f(FieldInfo{"auto_detect", Presence::Required}, r.auto_detect);
        f(FieldInfo{"connected", Presence::Required}, r.connected);
        f(FieldInfo{"configured_path", Presence::RequiredInArray}, r.configured_path);
        f(FieldInfo{"resolved_path", Presence::RequiredInArray}, r.resolved_path);
        f(FieldInfo{"volume_name", Presence::RequiredInArray}, r.volume_name);
        f(FieldInfo{"model_count", Presence::Required}, r.model_count);
    }
};

}  // namespace wim_dax::bindings
