/*
 * Lists, for each meeting record, its JSON keys and the members they belong to. A generic reader
 * or writer calls `fields` with a record and a visitor, which is called once per field from top to
 * bottom. That order is the order of the written keys and of the elements when a record is read
 * from an array. A member without a line here is neither read nor written.
 */
#pragma once

// The field tables of the meeting records; their JSON readers and writers are made from them.

#include "bindings/record_traits.h"
#include "meeting_capture/meeting_records.h"

namespace wim_dax::bindings {

// The counters that finish_track returns for a completed track. The specialization stands in
// bindings because C++ wants it in a namespace that encloses the primary template, not in the
// record's own.
template <>
struct RecordTraits<meeting_capture::TrackStats> {
    static constexpr std::string_view name = "TrackStats";
    static constexpr std::string_view module_path = "meeting_capture::storage";
    // R is deduced, so one table serves a const record when writing and a mutable one when
    // reading.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"frames", Presence::Required}, r.frames);
        f(FieldInfo{"received_frames", Presence::Required}, r.received_frames);
        f(FieldInfo{"inserted_silence_frames", Presence::Required}, r.inserted_silence_frames);
        f(FieldInfo{"overlap_frames", Presence::Required}, r.overlap_frames);
        // Carries a different presence mark from the other fields of this record; keep the mark
        // with the field when lines are moved.
        f(FieldInfo{"first_timestamp_us", Presence::RequiredInArray}, r.first_timestamp_us);
        f(FieldInfo{"source_sample_rates", Presence::Required}, r.source_sample_rates);
        f(FieldInfo{"source_channel_counts", Presence::Required}, r.source_channel_counts);
        f(FieldInfo{"peak", Presence::Required}, r.peak);
    }
};

// The record behind meeting_session_text and parse_meeting_session. Its keys are a stored format:
// after a key is renamed here, texts saved with the old key lack a required one and are refused.
template <>
struct RecordTraits<meeting_capture::MeetingSession> {
    static constexpr std::string_view name = "MeetingSession";
    static constexpr std::string_view module_path = "meeting_capture";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"id", Presence::Required}, r.id);
        f(FieldInfo{"title", Presence::Required}, r.title);
        f(FieldInfo{"created_at", Presence::Required}, r.created_at);
        f(FieldInfo{"state", Presence::Required}, r.state);
        // Marked RequiredInArray, as is `analysis_error` below; the other sixteen fields are
        // Required.
        f(FieldInfo{"error", Presence::RequiredInArray}, r.error);
        f(FieldInfo{"system_source", Presence::Required}, r.system_source);
        f(FieldInfo{"system_process_id", Presence::Required}, r.system_process_id);
        f(FieldInfo{"microphone_id", Presence::Required}, r.microphone_id);
        f(FieldInfo{"include_microphone", Presence::Required}, r.include_microphone);
        f(FieldInfo{"sample_rate", Presence::Required}, r.sample_rate);
        f(FieldInfo{"duration_ms", Presence::Required}, r.duration_ms);
        f(FieldInfo{"dropped_buffers", Presence::Required}, r.dropped_buffers);
        f(FieldInfo{"system", Presence::Required}, r.system);
        f(FieldInfo{"microphone", Presence::Required}, r.microphone);
        f(FieldInfo{"transcript_ready", Presence::Required}, r.transcript_ready);
        f(FieldInfo{"summary_ready", Presence::Required}, r.summary_ready);
        f(FieldInfo{"analysis_error", Presence::RequiredInArray}, r.analysis_error);
        f(FieldInfo{"backend", Presence::Required}, r.backend);
    }
};

// Has no parse or to_json function of its own in meeting_json. All three fields are Required, so a
// source without its `bundle_id` key is refused.
template <>
struct RecordTraits<meeting_capture::MeetingSource> {
    static constexpr std::string_view name = "MeetingSource";
    static constexpr std::string_view module_path = "meeting_capture";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"id", Presence::Required}, r.id);
        f(FieldInfo{"name", Presence::Required}, r.name);
        f(FieldInfo{"bundle_id", Presence::Required}, r.bundle_id);
    }
};

// Like the table above but without `bundle_id`; the two records are not interchangeable when read.
template <>
struct RecordTraits<meeting_capture::MeetingMicrophone> {
    static constexpr std::string_view name = "MeetingMicrophone";
    static constexpr std::string_view module_path = "meeting_capture";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"id", Presence::Required}, r.id);
        f(FieldInfo{"name", Presence::Required}, r.name);
    }
};

// Used in both directions: parse_meeting_capabilities reads this record and a to_json overload
// writes it, so a change to a key affects both sides.
template <>
struct RecordTraits<meeting_capture::MeetingCapabilities> {
    static constexpr std::string_view name = "MeetingCapabilities";
    static constexpr std::string_view module_path = "meeting_capture";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"supported", Presence::Required}, r.supported);
        f(FieldInfo{"screen_permission", Presence::Required}, r.screen_permission);
        f(FieldInfo{"microphone_permission", Presence::Required}, r.microphone_permission);
        f(FieldInfo{"applications", Presence::Required}, r.applications);
        f(FieldInfo{"microphones", Presence::Required}, r.microphones);
    }
};

// meeting_json only parses this record and has no writer for it, so the keys must match what the
// sender of the status text uses.
template <>
struct RecordTraits<meeting_capture::NativeStatus> {
    static constexpr std::string_view name = "NativeStatus";
    static constexpr std::string_view module_path = "meeting_capture";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"state", Presence::Required}, r.state);
        // Unlike `state`, not marked plainly Required.
        f(FieldInfo{"error", Presence::RequiredInArray}, r.error);
    }
};

// One entry of the transcript list. In the array form position alone decides the meaning: [0,
// 1500, ...] starts at 0 ms and ends at 1500 ms, and swapping the first two lines would exchange
// them.
template <>
struct RecordTraits<meeting_capture::MeetingSegment> {
    static constexpr std::string_view name = "MeetingSegment";
    static constexpr std::string_view module_path = "meeting_capture";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"start_ms", Presence::Required}, r.start_ms);
        f(FieldInfo{"end_ms", Presence::Required}, r.end_ms);
        f(FieldInfo{"speaker", Presence::Required}, r.speaker);
        f(FieldInfo{"text", Presence::Required}, r.text);
    }
};

// meeting_json only writes this record, through to_json, and has no parser for it. The session
// comes first in the output, then the segments, then the summary.
template <>
struct RecordTraits<meeting_capture::MeetingDetail> {
    static constexpr std::string_view name = "MeetingDetail";
    static constexpr std::string_view module_path = "meeting_capture";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        f(FieldInfo{"session", Presence::Required}, r.session);
        f(FieldInfo{"segments", Presence::Required}, r.segments);
        // The one field here with the RequiredInArray mark; as the last line it is also the last
        // element of the array form.
        f(FieldInfo{"summary", Presence::RequiredInArray}, r.summary);
    }
};

}  // namespace wim_dax::bindings
