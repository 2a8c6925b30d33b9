/*
 * Describes a timed segment once as a list of named, required fields, so generic code can visit
 * its members without knowing the type.
 */
#pragma once

// The boundary table of a timed transcript segment; its JSON and description are made from it.

#include "bindings/record_traits.h"
#include "history/subtitles.h"

namespace wim_dax::bindings {

template <>
struct RecordTraits<history::TimedSegment> {
    static constexpr std::string_view name = "TimedSegment";
    static constexpr std::string_view module_path = "helpers::subtitles";
    static constexpr std::string_view docs =
        "One transcribed segment with millisecond-resolution timing.\n"
        "\n"
        "`start_ms` and `end_ms` are absolute offsets from the start of the\n"
        "source audio, expressed in milliseconds. `text` is the segment's\n"
        "transcript without leading/trailing whitespace.";
    // R is deduced, so the same list serves a const record being read and a mutable one being
    // filled. The visitor gets text last, although the struct declares it first.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"start_ms", Presence::Required}, r.start_ms);
        f(FieldInfo{"end_ms", Presence::Required}, r.end_ms);
        f(FieldInfo{"text", Presence::Required}, r.text);
    }
};

}  // namespace wim_dax::bindings
