/*
 * Cuts a growing recording into utterances on the calling thread and has one worker thread decode
 * them in order, joining the words into a single transcript. The pending samples and their
 * offsets, counted from the recording's start, belong to the calling thread; heard_mutex_ covers
 * what both threads touch. Each follow() feeds new samples through take(), which cuts, retires an
 * outdated guess and may send a new one. finish() takes the tail, settles whether the guess
 * stands, then closes the channel and joins the worker before it uses the result.
 */
#include "stt/whisper_dictation.h"

#include <algorithm>
#include <span>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "stt/engine_dispatch.h"
#include "stt/transcription_manager.h"
#include "stt/utterance_join.h"

namespace wim_dax::stt {
namespace {

constexpr std::size_t kRate = 16000;
// An utterance ends at a new run only once it holds this much, and twice as long as the last
// decode took, so that a slow machine does not fall behind the speaker.
constexpr std::size_t kShortestUtterance = 6 * kRate;
// The quiet before a run's onset goes with it, as the voice gate finds the onset a little late.
constexpr std::size_t kPreRoll = kRate / 4;
// A run that reaches this is cut at its quietest tenth of a second in the last few seconds
// before it: a Whisper window is 30 s.
constexpr std::size_t kLongestUtterance = 28 * kRate;
constexpr std::size_t kCutSearch = 6 * kRate;
constexpr std::size_t kCutFrame = kRate / 10;
// Where in `samples` (longer than kLongestUtterance) the quietest frame before it ends.
std::size_t quietest_cut(std::span<const float> samples) {
    // Sixty frames of 1600 samples are compared, from 22 s to 28 s, and a tie keeps the earliest.
    // The cut lies in the middle of the winning frame: if the one starting at 400000 is quietest,
    // the result is 400800.
    std::size_t best = kLongestUtterance;
    double best_energy = -1;
    for (std::size_t at = kLongestUtterance - kCutSearch; at + kCutFrame <= kLongestUtterance;
         at += kCutFrame) {
        double energy = 0;
        for (const float sample : samples.subspan(at, kCutFrame)) {
            energy += static_cast<double>(sample) * sample;
        }
        if (best_energy < 0 || energy < best_energy) {
            best_energy = energy;
            best = at + kCutFrame / 2;
        }
    }
    return best;
}

// What the worker heard of an utterance that begins `start` samples into the recording.
LiveTranscript heard_from(const engines::TranscriptionResult& heard, std::size_t start) {
    const auto segments = heard.segments
                              ? std::span<const engines::TranscriptionSegment>(*heard.segments)
                              : std::span<const engines::TranscriptionSegment>();
    // Multiplying before dividing keeps fractions of a second: a start of 24000 samples gives 1500
    // ms, not 1000.
    return {.text = std::string(text::trim(heard.text)),
            .segments =
                to_timed_segments(SegmentMode::Always, heard.text, segments, start * 1000 / kRate)};
}

// The words of `before` and then those of `after`.
LiveTranscript joined(const LiveTranscript& before, const LiveTranscript& after) {
    LiveTranscript whole{.text = join_utterances(before.text, after.text),
                         .segments = before.segments};
    whole.segments.insert(whole.segments.end(), after.segments.begin(), after.segments.end());
    return whole;
}

}  // namespace

WhisperDictation::WhisperDictation(UtteranceHearer& whisper, SpeechRunsTap recording,
                                   std::function<void(const std::string&)> show)
    : whisper_(whisper), recording_(std::move(recording)), show_(std::move(show)) {}

WhisperDictation::~WhisperDictation() {
    // The worker's loop ends only when recv() yields nothing, so the sender goes before the join.
    // The join must happen here, as the thread uses this object's members.
    utterances_.reset();
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::expected<void, std::string> WhisperDictation::start_worker() {
    // An engaged sender means the worker runs, so follow() and finish() can both call this first.
    // It is set last, after the thread has started, so a failed start leaves it empty.
    if (utterances_) {
        return {};
    }
    auto [sender, receiver] = threads::make_channel<Utterance>();
    // The thread body must be copyable; the receiver moves only.
    auto shared = std::make_shared<threads::Receiver<Utterance>>(std::move(receiver));
    auto started = threads::spawn({.name = "whisper-utterances"}, [this, shared] {
        while (auto utterance = shared->recv()) {
            hear(*utterance);
        }
    });
    if (!started) {
        return std::unexpected(std::move(started.error()));
    }
    worker_ = std::move(*started);
    utterances_ = std::move(sender);
    return {};
}

std::expected<void, std::string> WhisperDictation::follow() {
    if (auto started = start_worker(); !started) {
        return started;
    }
    const auto runs = recording_(fed_);
    if (runs && runs->recording) {
        take(*runs);
    }
    std::lock_guard lock(heard_mutex_);
    // A decode that failed on the worker surfaces here, on whichever pass comes after it.
    if (failure_) {
        return std::unexpected(*failure_);
    }
    return {};
}

std::expected<LiveTranscript, std::string> WhisperDictation::finish(
    const std::vector<float>& handed_out) {
    if (auto started = start_worker(); !started) {
        return std::unexpected(std::move(started.error()));
    }
    // The tail is used only if the recording has stopped and the samples given reach exactly from
    // fed_ to its total. Testing total against fed_ first keeps the unsigned subtraction from
    // wrapping.
    if (const auto runs = recording_(fed_); runs && !runs->recording && runs->total >= fed_ &&
                                            runs->total - fed_ == runs->samples.size()) {
        take(*runs);
        // A guess that holds already covers the pending samples up to its pause, so they are not
        // sent again; otherwise they go out as the last utterance.
        const bool guessed = guess_holds();
        if (guessed) {
            log::info(kTranscriptionLog, "The dictation's end was heard in the pause before it");
        } else {
            cut_at(fed_);
        }
        auto heard = heard_all();
        if (!heard || !guessed) {
            return heard;
        }
        std::lock_guard lock(heard_mutex_);
        return guess_.heard ? joined(*heard, *guess_.heard) : *heard;
    }
    log::warn(kTranscriptionLog,
              "The recording the recogniser followed is gone; hearing the dictation again");
    (void)heard_all();  // its words are heard again with the rest
    // The worker has been joined by now, so this hearing on the calling thread does not overlap
    // one of its own.
    auto again = whisper_.hear(handed_out, nullptr);
    if (!again) {
        return std::unexpected(std::move(again.error()));
    }
    return heard_from(*again, 0);
}

void WhisperDictation::take(const audio_toolkit::SpeechRuns& runs) {
    pending_.insert(pending_.end(), runs.samples.begin(), runs.samples.end());
    fed_ += runs.samples.size();
    for (const std::size_t run_start : runs.run_starts) {
        if (run_start > fed_) {
            break;
        }
        const auto decode = static_cast<std::size_t>(whisper_.last_decode().count() * kRate);
        const std::size_t shortest = std::max(kShortestUtterance, 2 * decode);
        last_run_start_ = std::max(last_run_start_, run_start);
        // With a last decode of 4 s the shortest utterance is 8 s, so a run must begin at least
        // 8.25 s after start_ to cause a cut. A run start that already caused one fails this test
        // if it is reported again.
        if (run_start >= start_ + kPreRoll + shortest) {
            cut_at(run_start - kPreRoll);
        }
    }
    // Each cut removes at least 22 s, so the loop ends even when much audio arrives in one pass.
    while (pending_.size() > kLongestUtterance) {
        cut_at(start_ + quietest_cut(pending_));
    }
    // A cut moves start_ and a new run moves last_run_start_; either one makes the guess outdated.
    if (guess_.stale && !guess_holds()) {
        guess_.stale->store(true);  // speech went on: its hearing is not wanted
    }
    guess_in_pause(runs);
}

void WhisperDictation::cut_at(std::size_t end) {
    // `end` must lie between start_ and fed_, the stretch pending_ holds. Where both ends are
    // equal, nothing is sent.
    const auto count = static_cast<std::ptrdiff_t>(end - start_);
    if (count > 0) {
        {
            std::lock_guard lock(heard_mutex_);
            // Counted before sending, or the worker could take one off first and wrap the unsigned
            // count.
            ++unheard_;
        }
        utterances_->send(
            {.samples = {pending_.begin(), pending_.begin() + count}, .start = start_});
    }
    pending_.erase(pending_.begin(), pending_.begin() + count);
    start_ = end;
}

void WhisperDictation::guess_in_pause(const audio_toolkit::SpeechRuns& runs) {
    const auto pause = runs.pause_start;
    if (!pause || *pause <= start_) {
        return;
    }
    {
        std::lock_guard lock(heard_mutex_);
        // With nothing unheard, heard_ already holds every earlier utterance, and the guess being
        // replaced is no longer with the worker.
        if (unheard_ > 0 || (guess_holds() && guess_.pause == *pause)) {
            return;
        }
        guess_ = {.number = guess_.number + 1,
                  .start = start_,
                  .pause = *pause,
                  .stale = std::make_shared<std::atomic<bool>>(false)};
        ++unheard_;
    }
    // The samples are copied and stay pending, since speech may go on and the whole utterance then
    // has to be heard again.
    utterances_->send(
        {.samples = pending_, .start = start_, .guess = guess_.number, .stale = guess_.stale});
}

bool WhisperDictation::guess_holds() const {
    return guess_.number > 0 && guess_.start == start_ && last_run_start_ < guess_.pause;
}

void WhisperDictation::hear(const Utterance& utterance) {
    {
        std::lock_guard lock(heard_mutex_);
        // After a failure the rest of the queue is only counted off, without decoding.
        if (failure_) {
            --unheard_;
            return;
        }
    }
    auto heard = whisper_.hear(utterance.samples, utterance.stale.get());
    std::string shown;
    {
        std::lock_guard lock(heard_mutex_);
        --unheard_;
        // Checked before the error, so a hearing stopped early as outdated does not count as a
        // failure of the dictation.
        if (utterance.stale && utterance.stale->load()) {
            return;
        }
        if (!heard) {
            failure_ = std::move(heard.error());
            return;
        }
        const LiveTranscript words = heard_from(*heard, utterance.start);
        // Only ended utterances extend heard_. A guess is kept apart and shown after that text, so
        // dropping it later leaves nothing to undo.
        if (utterance.guess == 0) {
            heard_ = joined(heard_, words);
        } else if (utterance.guess == guess_.number) {
            guess_.heard = words;
        }
        if (words.text.empty() || (utterance.guess != 0 && utterance.guess != guess_.number)) {
            return;
        }
        shown = utterance.guess == 0 ? heard_.text : join_utterances(heard_.text, words.text);
    }
    // Called with the lock released, so a slow callback does not hold up the calling thread.
    show_(shown);
}

std::expected<LiveTranscript, std::string> WhisperDictation::heard_all() {
    utterances_.reset();
    if (worker_.joinable()) {
        worker_.join();
    }
    std::lock_guard lock(heard_mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    return heard_;
}

}  // namespace wim_dax::stt
