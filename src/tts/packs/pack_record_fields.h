#pragma once

// The boundary table of a voice pack as offered; its JSON and description are made from it.

#include "bindings/record_traits.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<tts::TtsPackInfo> {
    static constexpr std::string_view name = "TtsPackInfo";
    static constexpr std::string_view module_path = "tts";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"id", Presence::Required}, r.id);
        f(FieldInfo{"label", Presence::Required}, r.label);
        f(FieldInfo{"locale", Presence::Required}, r.locale);
        f(FieldInfo{"voice_id", Presence::Required}, r.voice_id);
        f(FieldInfo{"archive_name", Presence::Required}, r.archive_name);
        f(FieldInfo{"source_url", Presence::Required}, r.source_url);
        f(FieldInfo{"installed", Presence::Required}, r.installed);
    }
};

}  // namespace wim_dax::bindings
