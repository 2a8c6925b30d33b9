#pragma once

// The boundary table of the custom-sounds check; its JSON and description are made from it.

#include "audio_toolkit/recording/feedback_sounds.h"
#include "bindings/record_traits.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<audio_toolkit::recording::CustomSounds> {
    static constexpr std::string_view name = "CustomSounds";
    static constexpr std::string_view module_path = "commands::audio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"start", Presence::Required}, r.start);
        f(FieldInfo{"stop", Presence::Required}, r.stop);
    }
};

}  // namespace wim_dax::bindings
