#include "app/meetings/meeting_type_tables.h"

namespace wim_dax::app {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kMeetingCapabilitiesFields[] = {
    {"supported", "bool"},
    {"screen_permission", "bool"},
    {"microphone_permission", "bool"},
    {"applications", "list<MeetingSource>"},
    {"microphones", "list<MeetingMicrophone>"},
};

constexpr FieldRow kMeetingSourceFields[] = {
    {"id", "int32"},
    {"name", "string"},
    {"bundle_id", "string"},
};

constexpr FieldRow kMeetingMicrophoneFields[] = {
    {"id", "string"},
    {"name", "string"},
};

constexpr FieldRow kMeetingSessionFields[] = {
    {"id", "string"},
    {"title", "string"},
    {"created_at", "int64"},
    {"state", "string"},
    {"error", "string?"},
    {"system_source", "string"},
    {"system_process_id", "int32"},
    {"microphone_id", "string"},
    {"include_microphone", "bool"},
    {"sample_rate", "uint32"},
    {"duration_ms", "uint64"},
    {"dropped_buffers", "uint64"},
    {"system", "TrackStats"},
    {"microphone", "TrackStats"},
    {"transcript_ready", "bool"},
    {"summary_ready", "bool"},
    {"analysis_error", "string?"},
    {"backend", "string"},
};

constexpr FieldRow kTrackStatsFields[] = {
    {"frames", "uint64"},
    {"received_frames", "uint64"},
    {"inserted_silence_frames", "uint64"},
    {"overlap_frames", "uint64"},
    {"first_timestamp_us", "int64?"},
    {"source_sample_rates", "list<int32>"},
    {"source_channel_counts", "list<int32>"},
    {"peak", "float32"},
};

constexpr FieldRow kMeetingDetailFields[] = {
    {"session", "MeetingSession"},
    {"segments", "list<MeetingSegment>"},
    {"summary", "string?"},
};

constexpr FieldRow kMeetingSegmentFields[] = {
    {"start_ms", "uint64"},
    {"end_ms", "uint64"},
    {"speaker", "string"},
    {"text", "string"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "MeetingCapabilities",
              .module_path = "meeting_capture",
              .fields = kMeetingCapabilitiesFields},
    TypeTable{
        .name = "MeetingSource", .module_path = "meeting_capture", .fields = kMeetingSourceFields},
    TypeTable{.name = "MeetingMicrophone",
              .module_path = "meeting_capture",
              .fields = kMeetingMicrophoneFields},
    TypeTable{.name = "MeetingSession",
              .module_path = "meeting_capture",
              .fields = kMeetingSessionFields},
    TypeTable{.name = "TrackStats",
              .module_path = "meeting_capture::storage",
              .fields = kTrackStatsFields},
    TypeTable{
        .name = "MeetingDetail", .module_path = "meeting_capture", .fields = kMeetingDetailFields},
    TypeTable{.name = "MeetingSegment",
              .module_path = "meeting_capture",
              .fields = kMeetingSegmentFields},
};

}  // namespace

std::span<const bindings::TypeTable> meeting_type_tables() {
    return kTables;
}

}  // namespace wim_dax::app
