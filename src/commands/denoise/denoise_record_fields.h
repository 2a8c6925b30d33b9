#pragma once

// The boundary table of the DeepFilterNet runtime's status; its JSON and description are made
// from it.

#include "bindings/record_traits.h"
#include "commands/denoise/denoise_commands.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<commands::denoise::DenoiseRuntimeStatus> {
    static constexpr std::string_view name = "DenoiseRuntimeStatus";
    static constexpr std::string_view module_path = "commands::denoise";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"installed", Presence::Required}.documented(
              "Whether the DeepFilterNet runtime is installed and ready."),
          r.installed);
    }
};

}  // namespace wim_dax::bindings
