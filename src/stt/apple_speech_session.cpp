/*
 * Runs the recogniser of one dictation while it is being recorded. Once the model load has been
 * waited for, it picks Whisper if its asset is ready and serves the language, and otherwise leases
 * the pocketsphinx decoder. Either session is handed to the same follow loop. The pocketsphinx
 * session remembers how many samples it has decoded, so each pass asks the recorder only for what
 * came after them.
 */
#include "stt/apple_speech_session.h"

#include <span>
#include <vector>

#include "platform/log/log.h"
#include "platform/native_bridge/shared_speech_decoder.h"
#include "platform/native_bridge/speech_locale.h"
#include "settings/field/selected_language.h"
#include "stt/engine_dispatch.h"
#include "stt/whisper_dictation.h"

namespace wim_dax::stt {
namespace {

using platform::native_bridge::SpeechDecoderLease;
template <typename T>
using Result = std::expected<T, std::string>;

// The decoder's state and `fed_` move together: whatever lies before that index has been pushed,
// and the next samples pushed must start exactly there.
class PocketsphinxDictation final : public FollowedDictation {
public:
    PocketsphinxDictation(DictationFollower& follower, SpeechDecoderLease decoder)
        : follower_(follower), decoder_(std::move(decoder)) {}

    Result<void> begin() { return decoder_->begin(); }

    // What the recording gained since the last pass.
    Result<void> follow() override {
        // Asks for the recording from sample `fed_` on. With no recording, or one that has ended,
        // the pass succeeds without decoding; the tail is left to `finish`.
        const auto runs = follower_.recording(fed_);
        if (!runs || !runs->recording) {
            return {};
        }
        if (auto pushed = take(runs->samples, runs->run_starts); !pushed) {
            return pushed;
        }
        show_text_so_far();
        return {};
    }

    // The whole recording: its tail decoded from what the recorder keeps of it for the
    // recogniser once it has ended, or, when that is gone, the handed-out samples decoded anew.
    Result<LiveTranscript> finish(const std::vector<float>& handed_out) override {
        // The tail is usable only if the recording has ended and the kept samples run without a
        // gap from `fed_` to its end. With 48000 fed and a total of 50000, exactly 2000 samples
        // must be there; fewer would mean that speech is skipped.
        if (const auto runs = follower_.recording(fed_);
            runs && !runs->recording && runs->total >= fed_ &&
            runs->total - fed_ == runs->samples.size()) {
            if (auto pushed = take(runs->samples, runs->run_starts); !pushed) {
                return std::unexpected(std::move(pushed.error()));
            }
            auto heard = decoder_->finish();
            if (!heard) {
                return std::unexpected(std::move(heard.error()));
            }
            return LiveTranscript{.text = std::move(heard->text)};
        }
        log::warn(kTranscriptionLog,
                  "The recording the offline recogniser followed is gone; decoding the dictation "
                  "again");
        // Starts from the first sample handed out, not from `fed_`, so nothing decoded in earlier
        // passes is joined to this text.
        auto again = decoder_->decode(handed_out);
        if (!again) {
            return std::unexpected(std::move(again.error()));
        }
        return LiveTranscript{.text = std::move(again->text)};
    }

private:
    // Samples that follow those fed so far, with the run starts of the whole recording.
    Result<void> take(std::span<const float> samples, const std::vector<std::size_t>& run_starts) {
        // Splits the new samples at each run start. With 1000 fed, 500 new samples and starts at
        // 0, 800 and 1200, the first two are skipped, 200 samples are fed, the run is ended at
        // 1200, and the last 300 are fed after the loop.
        for (const std::size_t start : run_starts) {
            const std::size_t at = fed_;
            // A start equal to `fed_` still ends a run, with nothing fed before it.
            // `last_run_start_` keeps the next pass, which sees the same list again, from ending
            // that run twice.
            if (start <= last_run_start_ || start < at) {
                continue;
            }
            // Stopping here relies on the starts being in ascending order; one beyond these
            // samples is dealt with in a later pass.
            if (start > at + samples.size()) {
                break;
            }
            if (auto pushed = feed(samples.first(start - at)); !pushed) {
                return pushed;
            }
            samples = samples.subspan(start - at);
            if (auto ended = decoder_->end_run(); !ended) {
                return ended;
            }
            last_run_start_ = start;
        }
        return feed(samples);
    }

    Result<void> feed(std::span<const float> samples) {
        // Counted before the push, so `fed_` includes the samples of a push that fails; the error
        // goes straight up to the caller.
        fed_ += samples.size();
        return decoder_->push(samples);
    }

    void show_text_so_far() {
        const std::string& text = decoder_->text_so_far();
        // The decoder is asked after every pass, but an event goes out only when the text has
        // changed, and never for empty text.
        if (text.empty() || text == shown_) {
            return;
        }
        shown_ = text;
        emit_partial_transcription(follower_.manager.state().options.events, text);
    }

    DictationFollower& follower_;
    SpeechDecoderLease decoder_;
    std::size_t fed_ = 0;  // samples of the recording decoded so far
    // Starting at zero means that a run beginning at sample 0 ends nothing: there is no run before
    // it.
    std::size_t last_run_start_ = 0;
    std::string shown_;
};

constexpr std::string_view kPocketsphinxHears =
    "The Whisper model of the built-in recogniser is not ready for this dictation; pocketsphinx "
    "hears it in US English.";

// The locale of the dictation's language; for automatic detection the current locale, the
// language heard where Whisper cannot tell.
struct DictationLanguage {
    std::string locale;
    bool detect = false;
};

DictationLanguage dictation_language(const TranscriptionManager& manager) {
    const auto language =
        apple_speech_language(settings::field::selected_language(*manager.settings_copy()));
    return {
        .locale = platform::native_bridge::requested_locale(language ? language->c_str() : nullptr),
        .detect = !language};
}

Result<void> run(AppleSpeechWorker& worker) {
    DictationFollower& follower = worker.follower;
    if (auto loaded = wait_for_model_load(follower); !loaded) {
        return loaded;
    }
    // Settled once for the whole dictation: an asset that becomes ready later is not picked up by
    // this session.
    if (const DictationLanguage language = dictation_language(follower.manager);
        worker.whisper && worker.whisper->ready() && worker.whisper->serves(language.locale)) {
        // Loading now keeps the load time out of the first utterance. A failure is only logged
        // here.
        worker.whisper->preload();
        // The hearer keeps a reference to the engine; the worker's shared pointer outlives it, as
        // the caller holds the worker until `run` returns.
        BuiltinUtterances hearer(*worker.whisper, language.locale, language.detect);
        WhisperDictation session(hearer, follower.recording, partial_text_shower(follower));
        return follow_until_done(follower, session);
    }
    log::info(kTranscriptionLog, "{}", kPocketsphinxHears);
    auto decoder = platform::native_bridge::lease_speech_decoder();
    if (!decoder) {
        return std::unexpected(std::move(decoder.error()));
    }
    // The lease moves into the session, so the decoder is held until this function returns, on
    // success and on failure alike.
    PocketsphinxDictation session(follower, std::move(*decoder));
    if (auto begun = session.begin(); !begun) {
        return begun;
    }
    return follow_until_done(follower, session);
}

}  // namespace

void run_apple_speech_session(AppleSpeechWorker worker) {
    // The lambda refers to the by-value `worker`, which lives until `run_followed` has returned.
    run_followed(worker.follower, [&](DictationFollower&) { return run(worker); });
}

}  // namespace wim_dax::stt
