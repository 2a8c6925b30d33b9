/*
 * Lists, type by type, the fields of the Reader audio records that cross the command boundary.
 * Each specialization gives a name and module path and hands its fields to a visitor, pairing a
 * FieldInfo with a reference to the member, so one list can serve different visitors. The struct
 * definitions live in the included headers; a field added there stays unknown to these visitors
 * until it is listed here too. The helper macros are undefined at the end so they do not leak into
 * including files.
 */
#pragma once

// The boundary records of Reader audio: the units and chapters the pages send and the results
// they get; their JSON readers and writers are made from these.

#include <string_view>

#include "bindings/record_traits.h"
#include "tts/reader_audio/reader_audio_export.h"
#include "tts/reader_audio/reader_audio_playback.h"
#include "tts/reader_audio/reader_audio_preparation.h"
#include "tts/reader_audio/reader_audiobook_export.h"
#include "tts/reader_audio/reader_unit_synthesis.h"

namespace wim_dax::bindings {

// Turns the member's own name into the field name, so renaming a C++ member also renames the
// boundary field. It relies on the enclosing function calling its parameters r and f.
#define WIM_DAX_READER_AUDIO_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)
// Same pairing, but the FieldInfo also carries "usize" as its fourth value while the third keeps
// its default. The cache_bytes fields go through the plain macro, although they are std::uint64_t
// like the counts beside them.
#define WIM_DAX_READER_AUDIO_COUNT(member) \
    f(FieldInfo{#member, Presence::Required, {}, "usize"}, r.member)
// The argument is stringized as written, so it must be the bare type name: a namespace prefix
// would end up in the record's name. The module path is the same for each record here.
#define WIM_DAX_READER_AUDIO_RECORD(type)           \
    static constexpr std::string_view name = #type; \
    static constexpr std::string_view module_path = "commands::tts";

// R is deduced from the argument, so the same list accepts a const record for reading its values
// and a mutable one for filling them. The id sits beside the text because cached units are
// addressed individually.
template <>
struct RecordTraits<tts::reader_audio::ReaderAudioCacheUnit> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudioCacheUnit)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(id, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(text, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(preset_id, Presence::RequiredInArray);
    }
};

// Like the cache unit but without an id, so nothing in this record identifies a unit beyond its
// text and preset.
template <>
struct RecordTraits<tts::reader_audio::ReaderAudioExportUnit> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudioExportUnit)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(text, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(preset_id, Presence::RequiredInArray);
    }
};

template <>
struct RecordTraits<tts::reader_audio::ReaderAudiobookChapter> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudiobookChapter)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(title, Presence::Required);
        // Written out instead of using the macro because the macro has no place for documentation.
        // The name and the member are therefore matched by hand here. The elements are cache
        // units, which have their own traits above.
        f(FieldInfo{"units", Presence::Required}.documented(
              "Reading units belonging to this chapter, in order. Carry unit ids so the\n"
              "export reuses the per-unit audio cache instead of re-synthesizing."),
          r.units);
    }
};

// The docs string is part of the traits, not a source comment: changing it changes what users of
// the traits see.
template <>
struct RecordTraits<tts::reader_audio::ReaderWordTiming> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderWordTiming)
    static constexpr std::string_view docs =
        "One spoken word (whitespace token) with its time span inside a unit's audio.\n"
        "`words` always has one entry per whitespace token of the unit text and is\n"
        "index-aligned with the on-screen word spans, so the frontend highlights the\n"
        "active word by `currentTime`.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(text, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(start_ms, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(end_ms, Presence::Required);
    }
};

// Holds a list of word timings, so it depends on the ReaderWordTiming traits.
template <>
struct RecordTraits<tts::reader_audio::ReaderAudioUnitRender> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudioUnitRender)
    static constexpr std::string_view docs =
        "Result of ensuring a reader unit is synthesized: the on-disk cache WAV path\n"
        "(read by the frontend `<audio>` via `readFile` → blob URL), its duration,\n"
        "and per-word timings for word-by-word highlighting.";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(path, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(duration_ms, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(words, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(cache_hit, Presence::Required);
        // Spelled out to attach the documentation; the quoted name must be kept equal to the
        // member by hand.
        f(FieldInfo{"aligned", Presence::Required}.documented(
              "True when the timings came from precise (Whisper) forced alignment,\n"
              "false when from the deterministic proportional fallback."),
          r.aligned);
    }
};

// A record with one field, so the answer can gain others without changing its shape.
template <>
struct RecordTraits<tts::reader_audio::ReaderAudioCachePlayResult> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudioCachePlayResult)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(cache_hit, Presence::Required);
    }
};

// On success the reused and generated counts add up to the total. The bytes cover the document's
// whole cache folder, including files from units or settings outside this request.
template <>
struct RecordTraits<tts::reader_audio::ReaderAudioCachePrepareResult> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudioCachePrepareResult)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_COUNT(total_count);
        WIM_DAX_READER_AUDIO_COUNT(reused_count);
        WIM_DAX_READER_AUDIO_COUNT(generated_count);
        WIM_DAX_READER_AUDIO_FIELD(cache_bytes, Presence::Required);
    }
};

// Ready and missing add up to the total, and blank units are in none of them: 12 units of which 2
// are blank and 7 cached give 10, 7 and 3.
template <>
struct RecordTraits<tts::reader_audio::ReaderAudioCacheStatus> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudioCacheStatus)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_COUNT(total_count);
        WIM_DAX_READER_AUDIO_COUNT(ready_count);
        WIM_DAX_READER_AUDIO_COUNT(missing_count);
        WIM_DAX_READER_AUDIO_FIELD(cache_bytes, Presence::Required);
    }
};

template <>
struct RecordTraits<tts::reader_audio::ReaderAudioExportResult> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudioExportResult)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(output_path, Presence::Required);
        WIM_DAX_READER_AUDIO_COUNT(unit_count);
        WIM_DAX_READER_AUDIO_FIELD(duration_ms, Presence::Required);
    }
};

// The chapter count is the number of chapter marks written, so it can be lower than the number of
// chapters sent. The format comes back as the normalized lower-case name.
template <>
struct RecordTraits<tts::reader_audio::ReaderAudiobookResult> {
    WIM_DAX_READER_AUDIO_RECORD(ReaderAudiobookResult)
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_READER_AUDIO_FIELD(output_path, Presence::Required);
        WIM_DAX_READER_AUDIO_COUNT(chapter_count);
        WIM_DAX_READER_AUDIO_COUNT(unit_count);
        WIM_DAX_READER_AUDIO_FIELD(duration_ms, Presence::Required);
        WIM_DAX_READER_AUDIO_FIELD(format, Presence::Required);
    }
};

#undef WIM_DAX_READER_AUDIO_RECORD
#undef WIM_DAX_READER_AUDIO_COUNT
#undef WIM_DAX_READER_AUDIO_FIELD

}  // namespace wim_dax::bindings
