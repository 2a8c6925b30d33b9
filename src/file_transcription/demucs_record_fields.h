#pragma once

// The boundary table of the Demucs runtime's status; its JSON and description are made from it.

#include "bindings/record_traits.h"
#include "file_transcription/demucs_runtime_install.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<file_transcription::DemucsRuntimeStatus> {
    static constexpr std::string_view name = "DemucsRuntimeStatus";
    static constexpr std::string_view module_path = "commands::transcription";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"runtime_installed", Presence::Required}.documented(
              "The separation runtime program and the GPU library beside it\n"
              "are present."),
          r.runtime_installed);
        f(FieldInfo{"model_installed", Presence::Required}.documented(
              "The `demucs-mlx-fp16` weights (htdemucs variant) are present."),
          r.model_installed);
    }
};

}  // namespace wim_dax::bindings
