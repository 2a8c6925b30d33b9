#pragma once

// A dictation heard by the built-in Whisper while it is spoken. The recording is cut into
// utterances where the voice gate starts a new run, once the utterance holds a few seconds of
// speech and twice what the last decode took (each decode costs a whole Whisper window, so short
// cuts would cost more than they save); a run longer than a window is cut at its quietest moment
// near the window's end. Each utterance is decoded on a worker thread as soon as it ends, with the
// text before it as context, while the session goes on reading the recording; after the release
// only the last one is left.

#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"
#include "stt/apple_speech_session.h"
#include "stt/builtin_whisper.h"

namespace wim_dax::stt {

class WhisperDictation {
public:
    // `show` gets the text heard so far each time it grows, on the worker thread.
    WhisperDictation(BuiltinWhisper& whisper, std::string locale, SpeechRunsTap recording,
                     std::function<void(const std::string&)> show);
    ~WhisperDictation();
    WhisperDictation(const WhisperDictation&) = delete;
    WhisperDictation& operator=(const WhisperDictation&) = delete;

    // Takes what the recording gained since the last pass; hands the utterances that ended to
    // the worker.
    std::expected<void, std::string> follow();
    // The whole dictation: its last utterance taken from what the recorder keeps once it has
    // ended, or, when that is gone, the handed-out samples heard anew.
    std::expected<std::string, std::string> finish(const std::vector<float>& handed_out);

private:
    using Utterance = std::vector<float>;

    std::expected<void, std::string> start_worker();
    void take(const audio_toolkit::SpeechRuns& runs);
    // Hands the pending samples up to the recording offset `end` to the worker.
    void cut_at(std::size_t end);
    void hear(const Utterance& utterance);
    // Waits for the worker to hear everything handed to it.
    std::expected<std::string, std::string> heard_all();

    BuiltinWhisper& whisper_;
    std::string locale_;
    SpeechRunsTap recording_;
    std::function<void(const std::string&)> show_;
    std::vector<float> pending_;  // the recording from start_ to fed_
    std::size_t start_ = 0;       // where the pending utterance begins in the recording
    std::size_t fed_ = 0;         // samples of the recording taken so far
    std::optional<threads::Sender<Utterance>> utterances_;
    threads::Thread worker_;
    std::mutex heard_mutex_;  // the worker's results, read by the session
    std::string heard_;
    std::optional<std::string> failure_;
};

}  // namespace wim_dax::stt
