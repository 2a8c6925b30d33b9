#pragma once

// The boundary table of an audio device entry; its JSON and description are made from it.

#include "bindings/record_traits.h"
#include "commands/audio/audio_commands.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<commands::audio::AudioDevice> {
    static constexpr std::string_view name = "AudioDevice";
    static constexpr std::string_view module_path = "commands::audio";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"index", Presence::Required}, r.index);
        f(FieldInfo{"name", Presence::Required}, r.name);
        f(FieldInfo{"is_default", Presence::Required}, r.is_default);
    }
};

}  // namespace wim_dax::bindings
