#pragma once

// The boundary table of an installed application entry; its JSON and description are made
// from it.

#include "bindings/record_traits.h"
#include "commands/installed_apps/installed_app_commands.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<commands::installed_apps::InstalledApp> {
    static constexpr std::string_view name = "InstalledApp";
    static constexpr std::string_view module_path = "post_processing";
    static constexpr std::string_view docs = "An application discovered on the user's system.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"bundle_id", Presence::Required}, r.bundle_id);
        f(FieldInfo{"name", Presence::Required}, r.name);
    }
};

}  // namespace wim_dax::bindings
