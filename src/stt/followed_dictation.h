#pragma once

// A dictation decoded while it is recorded, in a session of its own that reads the recording as
// it grows and answers the final command with the whole transcript: the built-in recogniser's
// (apple_speech_session.h) and a Whisper row's (row_session.h).

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_toolkit/capture_path.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "stt/live_session.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {

// The recording's samples from an offset on and its runs; none without a recorder.
using SpeechRunsTap = std::function<std::optional<audio_toolkit::SpeechRuns>(std::size_t from)>;

SpeechRunsTap speech_runs_tap(
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder);

class FollowedDictation {
public:
    virtual ~FollowedDictation() = default;
    // Takes what the recording gained since the last pass.
    virtual std::expected<void, std::string> follow() = 0;
    // The whole dictation once the recording has ended; `handed_out` is the whole recording.
    virtual std::expected<LiveTranscript, std::string> finish(
        const std::vector<float>& handed_out) = 0;
};

struct DictationFollower {
    TranscriptionManager manager;
    // Becomes the manager's live session once the dictation is ready to be followed and any
    // model load has ended (a load stops the live session it finds).
    RealtimeSession session;
    SpeechRunsTap recording;
    audio_toolkit::Receiver<RealtimeCommand> commands;
    // How often the recording is read while no command comes.
    std::chrono::milliseconds poll = std::chrono::milliseconds(100);
};

// Shows the text heard so far on the overlay, from any thread.
std::function<void(const std::string&)> partial_text_shower(const DictationFollower& follower);

// Waits for a model load under way to end; an error when it does not end in time.
std::expected<void, std::string> wait_for_model_load(const DictationFollower& follower);

// Installs the session and follows the recording until the final command is answered, the
// session is stopped or replaced, or following fails.
std::expected<void, std::string> follow_until_done(DictationFollower& follower,
                                                   FollowedDictation& dictation);

// The body of a session's thread. A failure is logged and ends the thread, so that the final
// transcription decodes the whole recording instead.
void run_followed(DictationFollower& follower,
                  const std::function<std::expected<void, std::string>(DictationFollower&)>& body);

}  // namespace wim_dax::stt
