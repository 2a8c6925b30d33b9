#pragma once

// The built-in recogniser's session of one dictation: the recording is decoded while it is made,
// by Whisper once its speech asset is ready (whisper_dictation.h), else by pocketsphinx, each
// speech run of the voice gate as utterances of its own, so that after the release only the tail
// is left to decode. The text of the utterances heard so far shows on the overlay; the final
// command is answered with the whole transcript.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio_toolkit/capture_path.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "stt/builtin_whisper.h"
#include "stt/live_session.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {

// The recording's samples from an offset on and its runs; none without a recorder.
using SpeechRunsTap = std::function<std::optional<audio_toolkit::SpeechRuns>(std::size_t from)>;

SpeechRunsTap speech_runs_tap(
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder);

struct AppleSpeechWorker {
    TranscriptionManager manager;
    // Becomes the manager's live session once the recogniser is ready and any model load has
    // ended (a load stops the live session it finds).
    RealtimeSession session;
    SpeechRunsTap recording;
    audio_toolkit::Receiver<RealtimeCommand> commands;
    // None, not ready, or not of the dictation's language: pocketsphinx hears it.
    std::shared_ptr<BuiltinWhisper> whisper;
    // How often the recording is read while no command comes.
    std::chrono::milliseconds poll = std::chrono::milliseconds(100);
};

// The thread body. A failure is logged and ends the thread, so that the final transcription
// decodes the whole recording instead; so does a session that was stopped or replaced before it
// was ready.
void run_apple_speech_session(AppleSpeechWorker worker);

}  // namespace wim_dax::stt
