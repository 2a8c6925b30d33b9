#pragma once

// A dictation heard by Whisper while it is spoken. The recording is cut into
// utterances where the voice gate starts a new run, once the utterance holds a few seconds of
// speech and twice what the last decode took (each decode costs a whole Whisper window, so short
// cuts would cost more than they save); a run longer than a window is cut at its quietest moment
// near the window's end. Each utterance is decoded on a worker thread as soon as it ends, while
// the session goes on reading the recording; after the release only the last one is left. When
// the speaker pauses and the worker is idle, the pending utterance is heard ahead of time: if no
// speech follows before the release, that hearing is its text and the release waits for no
// decode.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"
#include "stt/followed_dictation.h"
#include "stt/utterance_hearer.h"

namespace wim_dax::stt {

class WhisperDictation final : public FollowedDictation {
public:
    // `show` gets the text heard so far each time it grows, on the worker thread.
    WhisperDictation(UtteranceHearer& whisper, SpeechRunsTap recording,
                     std::function<void(const std::string&)> show);
    ~WhisperDictation() override;
    WhisperDictation(const WhisperDictation&) = delete;
    WhisperDictation& operator=(const WhisperDictation&) = delete;

    // Takes what the recording gained since the last pass; hands the utterances that ended to
    // the worker.
    std::expected<void, std::string> follow() override;
    // The whole dictation, each utterance's segments timed from the recording's start: its last
    // utterance taken from what the recorder keeps once it has ended, or, when that is gone, the
    // handed-out samples heard anew.
    std::expected<LiveTranscript, std::string> finish(
        const std::vector<float>& handed_out) override;

private:
    struct Utterance {
        std::vector<float> samples;
        std::size_t start = 0;  // where it begins in the recording
        std::size_t guess = 0;  // the guess's number; 0 for an utterance that has ended
        std::shared_ptr<std::atomic<bool>> stale;  // a guess's: stops its hearing once set
    };
    // A hearing ahead of time of the pending utterance, made in the pause beginning at `pause`.
    struct Guess {
        std::size_t number = 0;
        std::size_t start = 0;  // the pending utterance's start when it was made
        std::size_t pause = 0;
        std::shared_ptr<std::atomic<bool>> stale;
        std::optional<LiveTranscript> heard;  // once the worker has heard it
    };

    std::expected<void, std::string> start_worker();
    void take(const audio_toolkit::SpeechRuns& runs);
    // Hands the pending samples up to the recording offset `end` to the worker.
    void cut_at(std::size_t end);
    // Hands the pending samples to the worker to be heard ahead of time, once per pause that has
    // lasted a moment, while it has nothing else to hear.
    void guess_in_pause(const audio_toolkit::SpeechRuns& runs);
    // Whether the latest guess stands for the pending utterance: no speech began after its pause.
    bool guess_holds() const;
    void hear(const Utterance& utterance);
    // Waits for the worker to hear everything handed to it.
    std::expected<LiveTranscript, std::string> heard_all();

    UtteranceHearer& whisper_;
    SpeechRunsTap recording_;
    std::function<void(const std::string&)> show_;
    std::vector<float> pending_;  // the recording from start_ to fed_
    std::size_t start_ = 0;       // where the pending utterance begins in the recording
    std::size_t fed_ = 0;         // samples of the recording taken so far
    std::size_t last_run_start_ = 0;
    std::optional<threads::Sender<Utterance>> utterances_;
    threads::Thread worker_;
    std::mutex heard_mutex_;   // the worker's results and load, read by the session
    std::size_t unheard_ = 0;  // utterances handed to the worker and not yet heard
    LiveTranscript heard_;
    Guess guess_;
    std::optional<std::string> failure_;
};

}  // namespace wim_dax::stt
