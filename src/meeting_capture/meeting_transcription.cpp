/*
 * Turns a recorded meeting into a time-ordered transcript. transcribe_meeting runs on the caller's
 * side: it opens the meeting, refuses what cannot be processed, marks it and hands a shared job to
 * the background. There run_meeting_transcription walks tracks and blocks, each block adding its
 * passages to job.segments, which are sorted and written once at the end. finish_transcription
 * then records success or failure in the session. Cancellation and running dictation are looked at
 * between steps, so a step already started runs to its end.
 */
#include "meeting_capture/meeting_transcription.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

#include <fmt/core.h>

#include "meeting_capture/analysis_islands.h"
#include "meeting_capture/meeting_analysis_steps.h"
#include "meeting_capture/meeting_files.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_mix.h"
#include "meeting_capture/meeting_session_store.h"
#include "platform/tasks/blocking_call.h"
#include "settings/app_settings.h"

namespace wim_dax::meeting_capture {
namespace {

constexpr std::string_view kCancelled =
    "Analysis cancelled. Original audio and any previous transcript are preserved.";
constexpr std::string_view kCancelledWhileDictating = "Analysis cancelled.";
constexpr std::string_view kCancelledAfterMerge =
    "Analysis cancelled; audio and previous results are preserved.";
constexpr std::string_view kNoSpeech =
    "No speech was recognized. Original recordings are preserved.";
constexpr std::string_view kNotice =
    "Source labels identify audio tracks, not verified people. Speaker labels are machine "
    "estimates within each numbered analysis island, not identities across islands. Use "
    "headphones to avoid microphone echo of system audio.";

struct Track {
    std::string_view name;
    std::string_view label;
};

// The name is both the file stem and the key the code compares, so the two must stay in step. The
// order matters as well: the later stable sort keeps system passages first on equal times.
constexpr std::array<Track, 2> kTracks{{{"system", "System audio"}, {"microphone", "Microphone"}}};

// The outer error means that the blocking call itself failed, the inner one that its work did;
// callers treat both as one message.
template <typename T>
std::expected<T, std::string> flatten(std::expected<std::expected<T, std::string>, std::string> r) {
    if (!r) {
        return std::unexpected(r.error());
    }
    return std::move(*r);
}

// The system recogniser counts as in-process: here it is the process's own pocketsphinx
// decoder, whose calls take turns with dictation's.
bool is_in_process(models::EngineType engine) {
    using models::EngineType;
    switch (engine) {
        case EngineType::MlxAudioStt:
        case EngineType::GemmaAudioStt:
        case EngineType::HiggsAudioStt:
            return false;
        // An engine kind without a case of its own counts as in-process, so a new one that runs
        // elsewhere has to be listed above.
        default:
            return true;
    }
}

// The dictation model may be borrowed only when it runs inside this process.
std::expected<void, std::string> check_dictation_engine(MeetingAnalysisHost& host,
                                                        const settings::AppSettings& settings) {
    const auto engine = host.model_engine(settings.selected_model);
    if (!engine) {
        return std::unexpected(
            std::string("Select and download a local transcription model first."));
    }
    if (!is_in_process(*engine)) {
        return std::unexpected(std::string(
            "Choose a dedicated File Transcription ASR model, or an in-process dictation model "
            "such as Whisper, before processing meetings. Your live dictation engine will not be "
            "blocked."));
    }
    if (!host.has_transcription_manager()) {
        return std::unexpected(std::string("Background transcription engine is unavailable."));
    }
    return {};
}

// lstat looks at the entry itself, so a symbolic link to a WAV file does not pass.
bool is_regular_entry(const std::filesystem::path& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
}

bool has_visible_character(std::string_view text) {
    return std::ranges::any_of(text, [](unsigned char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
    });
}

// Times still relative to the island.
std::vector<MeetingSegment> candidates_of(const history::TranscriptionFileResult& result,
                                          const Track& track, std::uint64_t block_number,
                                          std::size_t island_number,
                                          std::uint64_t island_duration_ms) {
    // The most detailed answer wins: speaker segments, then timed segments, then the plain text as
    // one passage over the whole island. A blank text leaves the list empty, so such an island
    // adds nothing.
    std::vector<MeetingSegment> candidates;
    if (!result.speaker_segments.empty()) {
        for (const auto& segment : result.speaker_segments) {
            // A speaker id means something only inside its own island, so the block and island
            // numbers go into the label; id A of block 2, island 1 reads "System block 2 · island
            // 1 · A".
            candidates.push_back({segment.start_ms, segment.end_ms,
                                  fmt::format("System block {} \u00b7 island {} \u00b7 {}",
                                              block_number, island_number, segment.speaker_id),
                                  segment.text});
        }
        return candidates;
    }
    if (!result.segments.empty()) {
        for (const auto& segment : result.segments) {
            candidates.push_back(
                {segment.start_ms, segment.end_ms, std::string(track.label), segment.text});
        }
        return candidates;
    }
    if (has_visible_character(result.text)) {
        candidates.push_back({0, island_duration_ms, std::string(track.label), result.text});
    }
    return candidates;
}

// A passage starts where it is heard. Islands reach a second into the neighbouring blocks; the
// midpoint gives every passage to exactly one block.
void place_candidates(std::vector<MeetingSegment> candidates, const AnalysisIsland& island,
                      std::uint64_t block_start_ms, std::uint64_t duration_ms,
                      std::vector<MeetingSegment>& segments) {
    // Worked through: an island at 10,000 ms with a passage from 2,000 to 4,000 ms, first heard at
    // 2,500, gives start 12,500, end 14,000 and midpoint 13,250.
    for (auto& candidate : candidates) {
        const std::uint64_t start =
            island.offset_ms + first_sound_ms(island, candidate.start_ms, candidate.end_ms);
        const std::uint64_t end = island.offset_ms + candidate.end_ms;
        // The times are unsigned, so an end before the first sound would wrap in the subtraction;
        // the start stands in for the midpoint then.
        const std::uint64_t midpoint = end < start ? start : start + (end - start) / 2;
        // The range is half open: a midpoint exactly on the border belongs to the later block, and
        // the copy heard by the earlier one is dropped here.
        if (midpoint < block_start_ms || midpoint >= block_start_ms + kBlockMs) {
            continue;
        }
        candidate.start_ms = start;
        candidate.end_ms = std::min(end, duration_ms);
        segments.push_back(std::move(candidate));
    }
}

// Blocks the job's thread while dictation records. The cancel flag is read before every sleep, so
// a cancelled job stops waiting within about one poll.
std::expected<void, std::string> wait_for_dictation(const MeetingTranscriptionJob& job) {
    auto& host = *job.services->host;
    while (host.is_dictation_recording()) {
        if (job.guard.cancelled()) {
            return std::unexpected(std::string(kCancelledWhileDictating));
        }
        std::this_thread::sleep_for(job.services->dictation_poll);
    }
    return {};
}

std::expected<void, std::string> checkpoint(const MeetingTranscriptionJob& job) {
    // Checked here first, because wait_for_dictation returns at once without looking at the flag
    // when nobody is dictating.
    if (job.guard.cancelled()) {
        return std::unexpected(std::string(kCancelled));
    }
    return wait_for_dictation(job);
}

std::expected<void, std::string> transcribe_block(MeetingTranscriptionJob& job, const Track& track,
                                                  std::uint64_t block_start_ms) {
    const auto runtime = job.services->runtime.lock();
    const auto track_path = job.meeting_dir / (std::string(track.name) + ".wav");
    auto islands = flatten(tasks::run_blocking(runtime.get(), [&track_path, block_start_ms] {
        return export_analysis_islands(track_path, block_start_ms);
    }));
    if (!islands) {
        return std::unexpected(islands.error());
    }
    const bool system = track.name == "system";
    const std::string diarization =
        system ? job.selection.diarization_model_id : std::string(history::kNoSpeakerLabels);
    for (std::size_t i = 0; i < islands->size(); ++i) {
        // Dropped at the end of this pass, which deletes its file.
        const AnalysisIsland island = std::move((*islands)[i]);
        if (auto ready = checkpoint(job); !ready) {
            return ready;
        }
        const std::string path = island.file.path().string();
        auto result = flatten(tasks::run_blocking(runtime.get(), [&] {
            return job.services->transcriber->run_file_transcription(
                path, job.selection.asr_model_id, diarization, std::string(history::kNoEmotion));
        }));
        if (!result) {
            return std::unexpected(result.error());
        }
        // Blocks and islands are numbered from 1 in the labels: the block that starts at 2 *
        // kBlockMs is number 3.
        place_candidates(
            candidates_of(*result, track, block_start_ms / kBlockMs + 1, i + 1, island.duration_ms),
            island, block_start_ms, job.session.duration_ms, job.segments);
    }
    return {};
}

void finish_transcription(MeetingTranscriptionJob& job,
                          const std::expected<void, std::string>& outcome) {
    auto& session = job.session;
    if (outcome) {
        session.state = "ready";
        session.transcript_ready = true;
        session.summary_ready = false;  // an earlier summary no longer matches
        session.analysis_error.reset();
        settle_recovered_meeting(session);
    } else {
        // transcript_ready and summary_ready are left as they were, so the results of an earlier
        // run still count after a failure or a cancel.
        session.state = "recorded";
        session.analysis_error = outcome.error();
    }
    store_analysis_outcome(*job.services, job.meeting_dir, session, "analysis");
}

}  // namespace

std::expected<void, std::string> transcribe_meeting(
    std::shared_ptr<const MeetingAnalysisServices> services, std::string_view id) {
    // opened holds the operation guard until it moves into the job, so an early return before that
    // gives it up.
    auto opened = open_meeting_for_analysis(*services->manager, id);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    auto& host = *services->host;
    const auto selection = host.resolve_speech_analysis_models();
    const auto settings = host.get_settings();
    if (selection.asr_model_id == history::kCurrentDictationEngine) {
        if (auto usable = check_dictation_engine(host, settings); !usable) {
            return usable;
        }
    }
    // The refusals come before the meeting is marked, so a refused request never shows as
    // "transcribing".
    if (!is_regular_entry(opened->dir / "system.wav")) {
        return std::unexpected(std::string(
            "No finalized system-audio track is available. Restart Wim Dax to recover a partial "
            "recording."));
    }
    if (auto marked =
            mark_meeting_analysis(*services, opened->dir, opened->session, "transcribing");
        !marked) {
        return marked;
    }
    // The job takes the guard and a share of the services, so both last as long as the job does
    // and not just as long as this call; opened is spent afterwards.
    auto job = std::make_shared<MeetingTranscriptionJob>(
        MeetingTranscriptionJob{.guard = std::move(opened->guard),
                                .services = services,
                                .meeting_dir = std::move(opened->dir),
                                .session = std::move(opened->session),
                                .selection = selection,
                                .segments = {}});
    start_analysis_job(*services, std::move(job), run_meeting_transcription, finish_transcription);
    return {};
}

std::expected<void, std::string> run_meeting_transcription(MeetingTranscriptionJob& job) {
    const std::uint64_t duration = job.session.duration_ms;
    // Rounds up, so a last partial block is processed too. With a kBlockMs of 60,000, 125,000 ms
    // would give 3 blocks and 120,000 would give 2; a length of 0 gives none and ends in
    // kNoSpeech.
    const std::uint64_t blocks = (duration + kBlockMs - 1) / kBlockMs;
    for (const auto& track : kTracks) {
        if (track.name == "microphone" && !job.session.include_microphone) {
            continue;
        }
        for (std::uint64_t block = 0; block < blocks; ++block) {
            if (auto ready = checkpoint(job); !ready) {
                return ready;
            }
            if (auto done = transcribe_block(job, track, block * kBlockMs); !done) {
                return done;
            }
        }
    }
    // Passages arrive track by track and must be merged by time. A stable sort keeps the system
    // passage first when both start and end are equal, so the same input gives the same order.
    std::ranges::stable_sort(job.segments, [](const MeetingSegment& a, const MeetingSegment& b) {
        return std::tie(a.start_ms, a.end_ms) < std::tie(b.start_ms, b.end_ms);
    });
    // Stopping here, before any write, keeps an empty result from replacing an earlier transcript.
    if (job.segments.empty()) {
        return std::unexpected(std::string(kNoSpeech));
    }
    // Last look at the flag in this function: past this point the transcript files are written.
    if (job.guard.cancelled()) {
        return std::unexpected(std::string(kCancelledAfterMerge));
    }
    const std::string markdown = render_transcript_markdown(job.session.title, job.segments);
    const auto runtime = job.services->runtime.lock();
    return flatten(tasks::run_blocking(runtime.get(), [&] {
        return write_meeting_transcript(job.meeting_dir, job.segments, markdown);
    }));
}

std::string render_transcript_markdown(std::string_view title,
                                       const std::vector<MeetingSegment>& segments) {
    // A line break in the title would end the heading early, so both kinds become spaces.
    std::string heading(title);
    std::ranges::replace(heading, '\n', ' ');
    std::ranges::replace(heading, '\r', ' ');
    std::string text = "# " + heading + "\n\n" + std::string(kNotice) + "\n\n";
    for (const auto& segment : segments) {
        // Minutes do not roll over into hours: 3,725,000 ms gives 62 minutes and 5 seconds, shown
        // as 62:05.
        text += fmt::format("**{:02}:{:02} \u2014 {}**\n\n{}\n\n", segment.start_ms / 60'000,
                            segment.start_ms / 1'000 % 60, segment.speaker, segment.text);
    }
    return text;
}

std::expected<void, std::string> write_meeting_transcript(
    const std::filesystem::path& meeting_dir, const std::vector<MeetingSegment>& segments,
    std::string_view markdown) {
    struct stat mix {};
    // The mix is settled before either transcript file is touched, so a failure here leaves both
    // as they were.
    if (::lstat((meeting_dir / "mix.wav").c_str(), &mix) == 0) {
        if (!S_ISREG(mix.st_mode)) {
            return std::unexpected(std::string("The meeting mix path is not a regular file."));
        }
    } else if (errno == ENOENT) {
        auto session = read_meeting_session(meeting_dir);
        if (!session) {
            return std::unexpected(session.error());
        }
        if (auto built = build_meeting_mix(meeting_dir, session->include_microphone); !built) {
            return std::unexpected(built.error());
        }
    } else {
        return std::unexpected(last_error_text());
    }
    if (auto json =
            write_file_atomically(meeting_dir / "transcript.json", meeting_segments_text(segments));
        !json) {
        return json;
    }
    return write_file_atomically(meeting_dir / "transcript.md", markdown);
}

}  // namespace wim_dax::meeting_capture
