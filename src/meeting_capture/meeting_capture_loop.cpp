/*
 * Runs one meeting recording from opening the partial tracks to the final files. CaptureLoop::run
 * calls open, repeats iterate until it says to leave, then calls finish. iterate takes audio
 * chunks from the channel and about once a second polls the native status, saves progress and
 * checks the limits. Whatever wants to end the recording sets stop_requested, and iterate alone
 * turns that into a timed native stop. message_ holds the reason or warning to return, and once it
 * is set no further audio is written.
 */
#include <algorithm>
#include <system_error>

#include "meeting_capture/meeting_mix.h"
#include "meeting_capture/meeting_recording.h"
#include "meeting_capture/meeting_session_store.h"
#include "meeting_capture/native_answers.h"

namespace wim_dax::meeting_capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Five seconds by which a chunk's timestamp may run ahead of the time elapsed since the start.
constexpr std::int64_t kClockLeadLimitUs = 5'000'000;
constexpr std::int64_t kLowDiskBytes = 67'108'864;
constexpr auto kPollInterval = 1s;
// Also bounds how long an idle loop takes to notice a stop request.
constexpr auto kWaitForChunk = 100ms;
constexpr auto kStopTimeout = 15s;
constexpr auto kStartTimeout = 30s;
constexpr auto kRecordingLimit = 28'800s;

constexpr std::string_view kClockAheadText =
    "Audio clock moved ahead of the recording clock. Recording stopped; captured audio is "
    "preserved.";
constexpr std::string_view kLowDiskText =
    "Recording stopped because disk space is low. Captured audio is preserved.";
constexpr std::string_view kEightHoursText =
    "Eight-hour recording limit reached. Audio was preserved.";
constexpr std::string_view kNeverStartedText =
    "System-audio capture did not start within 30 seconds. Check recording permissions.";
constexpr std::string_view kNotStoppedText =
    "The native stream did not stop cleanly. Saved audio is recoverable.";
constexpr std::string_view kLostBuffersText =
    " audio buffers were lost because storage could not keep up. Audio is preserved, but "
    "incomplete.";
constexpr std::string_view kNoSystemAudioText =
    "No system-audio buffers arrived. Check the source application and recording permissions; "
    "microphone audio alone is not a complete meeting.";
constexpr std::string_view kNoMicrophoneText =
    "No microphone buffers arrived. Check microphone access and reconnect the selected device.";

std::uint64_t duration_ms_of(std::uint64_t frames) {
    // Multiplying first keeps the milliseconds: at 16 kHz, 40,000 frames give 2,500 ms, where
    // dividing first would give 2,000.
    return frames * 1000 / kTrackSampleRate;
}

std::expected<void, std::string> move_file(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

std::expected<void, std::string> delete_file(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

// One run; the native handle is released on every way out, without a stop when it returns at
// once, so that the partial files stay as their last sync left them.
class CaptureLoop {
public:
    // The services, session, meeting and receiver are held by reference and must outlive the loop;
    // the session is updated in place for the caller.
    CaptureLoop(const MeetingRecordingServices& services, fs::path dir, std::uint64_t context,
                MeetingSession& session, ActiveMeeting& meeting,
                threads::Receiver<MeetingAudioChunk>& samples)
        : services_(services),
          dir_(std::move(dir)),
          context_(context),
          session_(session),
          meeting_(meeting),
          samples_(samples) {}
    CaptureLoop(const CaptureLoop&) = delete;
    CaptureLoop& operator=(const CaptureLoop&) = delete;
    ~CaptureLoop() {
        // The handle is null when open failed before or at the native start, and then there is
        // nothing to release.
        if (handle_ != nullptr) {
            services_.bridge->release(handle_);
        }
    }

    std::optional<std::string> run() {
        // An error from open or iterate returns without finish, so the tracks are neither
        // completed nor renamed.
        if (auto opened = open(); !opened) {
            return opened.error();
        }
        while (true) {
            const auto step = iterate();
            if (!step) {
                return step.error();
            }
            if (!*step) {
                break;
            }
        }
        if (auto ended = finish(); !ended) {
            return ended.error();
        }
        // A text here can accompany a recording that was saved in full, as a warning or the reason
        // it stopped; none means it ended without remark.
        return message_;
    }

private:
    using TimePoint = audio_toolkit::recording::MonotonicClock::TimePoint;

    TimePoint now() const { return services_.clock->now(); }

    std::expected<void, std::string> open() {
        auto microphone = open_track_writer(dir_ / "microphone.partial.wav");
        if (!microphone) {
            return std::unexpected(microphone.error());
        }
        auto system = open_track_writer(dir_ / "system.partial.wav");
        if (!system) {
            return std::unexpected(system.error());
        }
        // The order matters: a chunk's track number indexes this array, with 0 the microphone and
        // 1 the system audio.
        writers_ = {std::move(*microphone), std::move(*system)};
        // A NUL inside the identifier would cut it short wherever it is read as a C string, and so
        // could name another device.
        if (session_.microphone_id.find('\0') != std::string::npos) {
            return std::unexpected(std::string("The microphone identifier holds a NUL character."));
        }
        handle_ =
            services_.bridge->start(context_, session_.system_process_id, session_.microphone_id,
                                    session_.include_microphone, &meeting_sample_callback);
        if (handle_ == nullptr) {
            return std::unexpected(std::string(kNoCaptureText));
        }
        // Time zero for chunk timestamps and time limits is taken once the native start has
        // returned, so time spent inside that call does not count against the 30 seconds.
        start_ = now();
        last_poll_ = start_;
        return {};
    }

    // True: go on; false: leave for the end sequence; an error returns at once.
    std::expected<bool, std::string> iterate() {
        // stop_at_ makes this happen once, however often stop_requested is set again. When the
        // request came without a message, chunks that still arrive while the native side winds
        // down are written.
        if (meeting_.stop_requested.load(std::memory_order_acquire) && !stop_at_) {
            // The stop's time limit counts from before the native call, which may block.
            stop_at_ = now();
            services_.bridge->stop(handle_);
            session_.state = "stopping";
        }
        auto chunk = samples_.recv_timeout(kWaitForChunk);
        if (chunk) {
            take(*chunk);
        } else if (chunk.error() == threads::RecvError::Closed) {
            // A closed channel can bring no more audio, so the recording goes straight to finish
            // without a last poll.
            return false;
        }
        // Chunks can arrive far more often than once a second; this keeps status queries and disk
        // syncs from running for each one.
        if (now() - last_poll_ < kPollInterval) {
            return true;
        }
        return poll();
    }

    std::expected<bool, std::string> poll() {
        const auto status = query_native_status(*services_.bridge, handle_);
        if (!status) {
            // A failed status query does not end the loop by itself. It requests a stop, the next
            // iterate passes that on, and polling continues until the native side reports an end
            // or the 15 seconds are over.
            stop_with(status.error());
            if (stop_timed_out()) {
                return false;
            }
            // save_progress is skipped on this path, so the poll time is set here; otherwise the
            // query would be repeated on every pass.
            last_poll_ = now();
            return true;
        }
        if (status->state == "failed" || status->state == "stopped") {
            // The queue is emptied before message_ takes the native error, because take discards
            // chunks once a message is set and the end of the recording would be lost.
            while (auto chunk = samples_.try_recv()) {
                take(*chunk);
            }
            // A reason recorded earlier caused the stop and is worth more than the text the native
            // side ends with.
            if (!message_) {
                message_ = status->error;
            }
            return false;
        }
        if (auto saved = save_progress(status->state); !saved) {
            return std::unexpected(saved.error());
        }
        if (auto checked = check_limits(); !checked) {
            return std::unexpected(checked.error());
        }
        if (stop_timed_out()) {
            // This replaces any earlier reason. finish still runs afterwards and completes the
            // tracks.
            message_ = std::string(kNotStoppedText);
            return false;
        }
        return true;
    }

    std::expected<void, std::string> save_progress(const std::string& state) {
        // The native state overwrites the "stopping" set by iterate, and check_limits reads it
        // next to see whether capture is still "starting".
        session_.state = state;
        session_.microphone = writers_[kMicrophoneTrack].stats;
        session_.system = writers_[kSystemTrack].stats;
        session_.duration_ms = duration_ms_of(longest_track());
        session_.dropped_buffers = meeting_.dropped_buffers.load();
        // Track headers are synced before the record that reports their frame counts is saved. A
        // failure in either ends the run at once through the error of poll.
        for (const auto& writer : writers_) {
            if (auto synced = sync_track_header(writer.stats.frames, writer.file.get()); !synced) {
                return synced;
            }
        }
        if (auto written = write_meeting_session(dir_, session_); !written) {
            return written;
        }
        emit_meeting_updated(*services_.events, session_);
        // Set after the disk work, so a slow save delays the next poll instead of making polls
        // follow each other without pause.
        last_poll_ = now();
        return {};
    }

    std::expected<void, std::string> check_limits() {
        const auto space = available_disk_space(*services_.bridge, dir_);
        if (!space) {
            return std::unexpected(space.error());
        }
        // 67,108,864 bytes are 64 MiB. The checks do not leave the loop: they set a message and
        // request a stop, which the next iterate carries out. When several apply, the last text
        // wins.
        if (*space < kLowDiskBytes) {
            replace_and_stop(kLowDiskText);
        }
        const auto running = now() - start_;
        if (running > kRecordingLimit) {
            replace_and_stop(kEightHoursText);
        }
        if (session_.state == "starting" && running > kStartTimeout) {
            replace_and_stop(kNeverStartedText);
        }
        return {};
    }

    std::expected<void, std::string> finish() {
        // The loop can end without a stop request, for instance when the native side stopped by
        // itself, so stop is called here in any case, possibly for the second time.
        services_.bridge->stop(handle_);
        // Read before finish_track, because the writers are moved from below. Both tracks are
        // finished against the same length, so with 32,000 microphone and 48,000 system frames
        // each gets 48,000; a microphone left out of the meeting gets 0.
        const auto longest = longest_track();
        const bool microphone = session_.include_microphone;
        auto microphone_stats =
            finish_track(std::move(writers_[kMicrophoneTrack]), microphone ? longest : 0);
        if (!microphone_stats) {
            return std::unexpected(microphone_stats.error());
        }
        session_.microphone = *microphone_stats;
        auto system_stats = finish_track(std::move(writers_[kSystemTrack]), longest);
        if (!system_stats) {
            return std::unexpected(system_stats.error());
        }
        session_.system = *system_stats;
        session_.duration_ms = duration_ms_of(longest);
        session_.dropped_buffers = meeting_.dropped_buffers.load();
        if (auto named = name_final_tracks(); !named) {
            return named;
        }
        // The mix is given only the folder and the microphone flag, so it runs after the tracks
        // have their final names. With no frames on either track there is nothing to mix.
        if (longest > 0) {
            if (auto mixed = build_meeting_mix(dir_, microphone); !mixed) {
                return std::unexpected(mixed.error());
            }
        }
        add_warnings();
        return {};
    }

    std::expected<void, std::string> name_final_tracks() {
        const auto microphone = dir_ / "microphone.partial.wav";
        // A microphone track is opened even when the microphone is not recorded, so its partial
        // file has to be deleted here. If this step fails, the system track keeps its partial
        // name.
        auto done = session_.include_microphone ? move_file(microphone, dir_ / "microphone.wav")
                                                : delete_file(microphone);
        if (!done) {
            return done;
        }
        return move_file(dir_ / "system.partial.wav", dir_ / "system.wav");
    }

    void add_warnings() {
        // Each later check overwrites the earlier text, including a stop reason: a silent
        // microphone outranks missing system audio, which outranks lost buffers. Three lost
        // buffers alone give a text beginning "3 audio buffers were lost".
        if (session_.dropped_buffers > 0) {
            message_ = std::to_string(session_.dropped_buffers) + std::string(kLostBuffersText);
        }
        if (session_.system.received_frames == 0) {
            message_ = std::string(kNoSystemAudioText);
        }
        if (session_.include_microphone && session_.microphone.received_frames == 0) {
            message_ = std::string(kNoMicrophoneText);
        }
    }

    void take(const MeetingAudioChunk& chunk) {
        if (message_) {
            return;  // the recording is stopping; nothing more is written
        }
        // Clamped so that a clock reading before start_ cannot give a negative elapsed time.
        const auto elapsed = std::max(now() - start_, TimePoint::duration::zero());
        if (auto written = handle_sample_buffer(writers_, chunk, elapsed); !written) {
            stop_with(written.error());
        }
    }

    // The first buffer or status error is the one kept.
    void stop_with(const std::string& error) {
        if (!message_) {
            message_ = error;
        }
        // The release store pairs with the acquire load in iterate, which then makes the native
        // call; this function never stops the capture itself.
        meeting_.stop_requested.store(true, std::memory_order_release);
    }

    void replace_and_stop(std::string_view message) {
        // Unlike stop_with, this overwrites an earlier message, so a limit takes precedence over a
        // buffer error.
        message_ = std::string(message);
        meeting_.stop_requested.store(true, std::memory_order_release);
    }

    // False until iterate has set stop_at_, however long ago the stop was requested.
    bool stop_timed_out() const { return stop_at_ && now() - *stop_at_ > kStopTimeout; }

    std::uint64_t longest_track() const {
        return std::max(writers_[kMicrophoneTrack].stats.frames,
                        writers_[kSystemTrack].stats.frames);
    }

    const MeetingRecordingServices& services_;
    fs::path dir_;
    std::uint64_t context_;
    MeetingSession& session_;
    ActiveMeeting& meeting_;
    threads::Receiver<MeetingAudioChunk>& samples_;
    TrackWriters writers_;
    void* handle_ = nullptr;
    TimePoint start_;
    TimePoint last_poll_;
    // Empty until the native stop is first called from iterate; the call in finish does not set
    // it.
    std::optional<TimePoint> stop_at_;
    std::optional<std::string> message_;
};

}  // namespace

std::expected<void, std::string> handle_sample_buffer(TrackWriters& writers,
                                                      const MeetingAudioChunk& chunk,
                                                      std::chrono::nanoseconds elapsed) {
    const auto elapsed_us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // After 10 s of recording a timestamp of 15,000,000 is still accepted and 15,000,001 is
    // refused, before anything is written. Only a lead is checked here; a late timestamp passes.
    if (chunk.timestamp_us > elapsed_us + kClockLeadLimitUs) {
        return std::unexpected(std::string(kClockAheadText));
    }
    // chunk.track is used as an index without a range check, so it must be one of the two track
    // numbers.
    return append_track_samples(writers[static_cast<std::size_t>(chunk.track)], chunk.samples,
                                chunk.timestamp_us, chunk.sample_rate, chunk.channels);
}

std::optional<std::string> run_meeting_capture(const MeetingRecordingServices& services,
                                               const fs::path& meeting_dir, std::uint64_t context,
                                               MeetingSession& session, ActiveMeeting& meeting,
                                               threads::Receiver<MeetingAudioChunk>& samples) {
    // Blocks for the whole recording. The temporary loop is destroyed after run has returned,
    // which releases the native handle.
    return CaptureLoop(services, meeting_dir, context, session, meeting, samples).run();
}

}  // namespace wim_dax::meeting_capture
