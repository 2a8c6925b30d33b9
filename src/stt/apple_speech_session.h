#pragma once

// The built-in recogniser's session of one dictation: the recording is decoded while it is made,
// by Whisper once its speech asset is ready (whisper_dictation.h), else by pocketsphinx, each
// speech run of the voice gate as utterances of its own, so that after the release only the tail
// is left to decode. The text of the utterances heard so far shows on the overlay; the final
// command is answered with the whole transcript.

#include <memory>

#include "stt/builtin_whisper.h"
#include "stt/followed_dictation.h"

namespace wim_dax::stt {

struct AppleSpeechWorker {
    DictationFollower follower;
    // None, not ready, or not of the dictation's language: pocketsphinx hears it.
    std::shared_ptr<BuiltinWhisper> whisper;
};

// The thread body. A failure is logged and ends the thread, so that the final transcription
// decodes the whole recording instead; so does a session that was stopped or replaced before it
// was ready.
void run_apple_speech_session(AppleSpeechWorker worker);

}  // namespace wim_dax::stt
