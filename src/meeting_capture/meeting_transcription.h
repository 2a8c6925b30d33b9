#pragma once

// Meeting transcription: both tracks block by block and island by island through the
// file-transcription core, merged into one time-ordered transcript stored as
// "transcript.json" and "transcript.md".

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "meeting_capture/meeting_analysis_services.h"
#include "meeting_capture/meeting_records.h"

namespace wim_dax::meeting_capture {

struct MeetingTranscriptionJob {
    MeetingOperationGuard guard;
    std::shared_ptr<const MeetingAnalysisServices> services;
    std::filesystem::path meeting_dir;
    MeetingSession session;  // already "transcribing"
    history::SpeechAnalysisModels selection;
    std::vector<MeetingSegment> segments;
};

// The command's checks, the meeting marked "transcribing", the job started; answers at once.
std::expected<void, std::string> transcribe_meeting(
    std::shared_ptr<const MeetingAnalysisServices> services, std::string_view id);

// The job's work, without its finishing steps.
std::expected<void, std::string> run_meeting_transcription(MeetingTranscriptionJob& job);

std::string render_transcript_markdown(std::string_view title,
                                       const std::vector<MeetingSegment>& segments);

// Rebuilds a missing "mix.wav" first; blocking.
std::expected<void, std::string> write_meeting_transcript(
    const std::filesystem::path& meeting_dir, const std::vector<MeetingSegment>& segments,
    std::string_view markdown);

}  // namespace wim_dax::meeting_capture
