#pragma once

// A dictation heard by the built-in Whisper while it is spoken. The recording is cut into
// utterances where the voice gate starts a new run, once the utterance holds a few seconds of
// speech (each decode costs a whole Whisper window, so short cuts would cost more than they
// save); a run longer than a window is cut after its last whole segment. Each utterance is
// decoded when it ends, with the text before it as context, so after the release only the last
// one is left.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "stt/apple_speech_session.h"
#include "stt/builtin_whisper.h"

namespace wim_dax::stt {

class WhisperDictation {
public:
    // `show` gets the text heard so far each time it grows.
    WhisperDictation(BuiltinWhisper& whisper, std::string locale, SpeechRunsTap recording,
                     std::function<void(const std::string&)> show);

    // Decodes the utterances that ended since the last pass.
    std::expected<void, std::string> follow();
    // The whole dictation: its last utterance decoded from what the recorder keeps once it has
    // ended, or, when that is gone, the handed-out samples decoded anew.
    std::expected<std::string, std::string> finish(const std::vector<float>& handed_out);

private:
    std::expected<void, std::string> take(const audio_toolkit::SpeechRuns& runs);
    // Decodes the pending samples up to the recording offset `end`.
    std::expected<void, std::string> hear_until(std::size_t end);
    // Decodes a pending utterance as long as a window and keeps all but its last segment.
    std::expected<void, std::string> hear_window();
    void keep(std::string_view text);

    BuiltinWhisper& whisper_;
    std::string locale_;
    SpeechRunsTap recording_;
    std::function<void(const std::string&)> show_;
    std::vector<float> pending_;  // the recording from start_ to fed_
    std::size_t start_ = 0;       // where the pending utterance begins in the recording
    std::size_t fed_ = 0;         // samples of the recording taken so far
    std::string heard_;
};

}  // namespace wim_dax::stt
