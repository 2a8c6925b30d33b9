#include "platform/native_bridge/pocketsphinx_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <utility>

#include <fmt/core.h>

namespace wim_dax::platform::native_bridge {
namespace {

// The decoder takes audio in blocks of 20 ms, as it would arrive live.
constexpr std::size_t kBlockSamples = 320;
// An onset of speech: the magnitudes of 2 ms of samples average a fiftieth of full scale.
constexpr std::size_t kOnsetWindow = 32;
constexpr std::int64_t kOnsetSum = kOnsetWindow * 32768 / 50;
// What the decoder hears of the quiet before an onset: a quarter second, enough for its voice
// activity detection to see silence before speech.
constexpr std::size_t kLeadFrames = 25;
// An utterance that has not reached an onset within 3 s (a quiet voice) starts where it is, so
// that its words still come while it is spoken.
constexpr std::size_t kSeekLimit = 3 * PocketsphinxDecoder::kSampleRate;
constexpr std::string_view kCannotStart = "The speech recogniser could not start an utterance.";
constexpr std::string_view kNotBegun = "The speech recogniser was given audio outside a recording.";

// The inverse of reading 16-bit audio as sample / 32768, so a recording reaches the decoder
// with the very samples of its file.
std::int16_t to_pcm16(float sample) {
    return static_cast<std::int16_t>(std::clamp(std::lround(sample * 32768.0f), -32768L, 32767L));
}

std::string_view null_as_empty(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

static_assert(std::is_same_v<mfcc_t, float>, "the cepstral mean is kept as floats");

// The library's log is one for the process: loaded with a log file of its own, each decoder
// closed the file the others were writing to, and two decoders loading at once deadlocked or
// wrote to a closed file. It is turned off for all decoders, once, before the first loads; off,
// it also leaves out the settings the library would print on standard error for each decoder.
void silence_library_log() {
    static std::once_flag silenced;
    std::call_once(silenced, [] { err_set_logfp(nullptr); });
}

cmn_t* cepstral_mean(ps_decoder_s* decoder) {
    return ps_get_feat(decoder)->cmn_struct;
}

// Frees a segment iterator that stops before its end.
struct SegmentDeleter {
    void operator()(ps_seg_t* segment) const { ps_seg_free(segment); }
};

}  // namespace

void PocketsphinxDecoder::ConfigDeleter::operator()(cmd_ln_s* config) const {
    cmd_ln_free_r(config);
}

void PocketsphinxDecoder::DecoderDeleter::operator()(ps_decoder_s* decoder) const {
    ps_free(decoder);
}

bool is_marker_word(std::string_view word) {
    return word.empty() || word.front() == '<' || word.front() == '[' || word.starts_with("++");
}

std::string_view base_word(std::string_view word) {
    if (word.ends_with(')')) {
        if (const auto open = word.rfind('('); open != std::string_view::npos && open > 0) {
            return word.substr(0, open);
        }
    }
    return word;
}

PocketsphinxDecoder::PocketsphinxDecoder(std::unique_ptr<cmd_ln_s, ConfigDeleter> config,
                                         std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder,
                                         std::size_t frame_phase)
    : config_(std::move(config)),
      decoder_(std::move(decoder)),
      frames_per_second_(std::max<std::int32_t>(
          1, static_cast<std::int32_t>(cmd_ln_int_r(config_.get(), "-frate")))),
      frame_phase_(frame_phase) {
    const cmn_t* mean = cepstral_mean(decoder_.get());
    const auto length = static_cast<std::size_t>(mean->veclen);
    initial_cepstral_mean_ = {.mean = std::vector<float>(mean->cmn_mean, mean->cmn_mean + length),
                              .sum = std::vector<float>(mean->sum, mean->sum + length),
                              .frames = mean->nframe};
}

std::expected<PocketsphinxDecoder, std::string> PocketsphinxDecoder::open(const SpeechModel& model,
                                                                          std::size_t frame_phase) {
    const std::string hmm = model.acoustic_model.string();
    const std::string lm = model.language_model.string();
    const std::string dict = model.dictionary.string();
    silence_library_log();
    // The library's own continuous recogniser's settings: no dither (its noise makes the voice
    // activity detection take digital silence for speech) and silence removal on. The search
    // keeps counting the frames it drops, so word times stay the audio's own.
    std::unique_ptr<cmd_ln_s, ConfigDeleter> config(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm",
                                                                hmm.c_str(), "-lm", lm.c_str(),
                                                                "-dict", dict.c_str(), nullptr));
    if (!config) {
        return std::unexpected(
            fmt::format("The speech recogniser could not read its settings for the model in {}.",
                        model.acoustic_model.parent_path().string()));
    }
    std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder(ps_init(config.get()));
    if (!decoder) {
        return std::unexpected(fmt::format("The speech recogniser could not load the model in {}.",
                                           model.acoustic_model.parent_path().string()));
    }
    return PocketsphinxDecoder(std::move(config), std::move(decoder), frame_phase);
}

std::expected<Recognition, std::string> PocketsphinxDecoder::decode(
    std::span<const float> samples, std::span<const std::size_t> run_starts) {
    return decode_by_runs(*this, samples, run_starts);
}

std::size_t PocketsphinxDecoder::frame_samples() const {
    return kSampleRate / static_cast<std::size_t>(frames_per_second_);
}

std::expected<void, std::string> PocketsphinxDecoder::begin() {
    if (in_utterance_) {
        ps_end_utt(decoder_.get());
        in_utterance_ = false;
    }
    // Every recording is a stream of its own: frame numbers and the noise estimate start over
    // and the cepstral mean is the freshly loaded model's, so the same audio gives the same words
    // at the same times. Within the recording the mean carries from one utterance to the next.
    recognition_ = {};
    held_.clear();
    dropped_samples_ = 0;
    heard_speech_ = false;
    restart_cepstral_mean();
    if (ps_start_stream(decoder_.get()) < 0) {
        return std::unexpected(std::string(kCannotStart));
    }
    return start_utterance();
}

std::expected<void, std::string> PocketsphinxDecoder::push(std::span<const float> samples) {
    if (!in_utterance_) {
        return std::unexpected(std::string(kNotBegun));
    }
    std::ranges::transform(samples, std::back_inserter(held_), to_pcm16);
    return drain(false);
}

std::expected<void, std::string> PocketsphinxDecoder::end_run() {
    if (!in_utterance_) {
        return std::unexpected(std::string(kNotBegun));
    }
    // A run's end is a pause the gate took out: the utterance ends there as it would have in
    // the pause itself.
    if (auto drained = drain(true); !drained) {
        return drained;
    }
    heard_speech_ = false;
    if (auto ended = end_utterance(); !ended) {
        return abandon(ended.error());
    }
    return start_utterance();
}

std::expected<Recognition, std::string> PocketsphinxDecoder::finish() {
    if (!in_utterance_) {
        return std::unexpected(std::string(kNotBegun));
    }
    if (auto drained = drain(true); !drained) {
        return std::unexpected(drained.error());
    }
    if (auto ended = end_utterance(); !ended) {
        return abandon(ended.error());
    }
    return std::exchange(recognition_, {});
}

std::expected<void, std::string> PocketsphinxDecoder::drain(bool all) {
    for (bool restarted = true; restarted;) {
        if (seeking_onset_ && !place_frames()) {
            if (!all) {
                return {};
            }
            seeking_onset_ = false;
        }
        restarted = false;
        std::size_t at = 0;
        while (!restarted && at < held_.size() && (all || held_.size() - at >= kBlockSamples)) {
            const std::size_t length = std::min(kBlockSamples, held_.size() - at);
            auto fed = feed(std::span(held_).subspan(at, length));
            if (!fed) {
                return abandon(fed.error());
            }
            restarted = *fed;
            at += length;
        }
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return {};
}

bool PocketsphinxDecoder::place_frames() {
    for (; scanned_ < held_.size(); ++scanned_) {
        envelope_sum_ += std::abs(held_[scanned_]);
        if (scanned_ >= kOnsetWindow) {
            envelope_sum_ -= std::abs(held_[scanned_ - kOnsetWindow]);
        }
        if (envelope_sum_ >= kOnsetSum) {
            drop_before_frames(frames_start(scanned_));
            return true;
        }
        if (scanned_ >= kSeekLimit) {
            seeking_onset_ = false;
            return true;
        }
    }
    return false;
}

std::size_t PocketsphinxDecoder::frames_start(std::size_t onset) const {
    const std::size_t frame = frame_samples();
    const std::size_t phase = frame_phase_ % frame;
    const std::size_t lead = kLeadFrames * frame + phase;
    if (onset >= lead) {
        return onset - lead;
    }
    // Speech within the first frame of a recording leaves no room to place them before it.
    const std::size_t placed = (onset % frame + frame - phase) % frame;
    return placed <= onset ? placed : 0;
}

void PocketsphinxDecoder::drop_before_frames(std::size_t start) {
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start));
    dropped_samples_ += start;
    seeking_onset_ = false;
}

std::unexpected<std::string> PocketsphinxDecoder::abandon(std::string error) {
    if (in_utterance_) {
        ps_end_utt(decoder_.get());
        in_utterance_ = false;
    }
    recognition_ = {};
    held_.clear();
    return std::unexpected(std::move(error));
}

std::expected<bool, std::string> PocketsphinxDecoder::feed(std::span<const std::int16_t> block) {
    if (ps_process_raw(decoder_.get(), block.data(), block.size(), FALSE, FALSE) < 0) {
        return std::unexpected(std::string("The speech recogniser could not process the audio."));
    }
    // A pause ends the utterance, so the language model sees sentences rather than one run.
    const bool in_speech = ps_get_in_speech(decoder_.get()) != 0;
    const bool paused = heard_speech_ && !in_speech;
    heard_speech_ = in_speech;
    if (!paused) {
        return false;
    }
    if (auto ended = end_utterance(); !ended) {
        return std::unexpected(ended.error());
    }
    if (auto started = start_utterance(); !started) {
        return std::unexpected(started.error());
    }
    return true;
}

std::expected<void, std::string> PocketsphinxDecoder::start_utterance() {
    if (ps_start_utt(decoder_.get()) < 0) {
        return std::unexpected(std::string(kCannotStart));
    }
    in_utterance_ = true;
    seeking_onset_ = true;
    scanned_ = 0;
    envelope_sum_ = 0;
    return {};
}

void PocketsphinxDecoder::restart_cepstral_mean() {
    // All of it, not the mean alone (cmn_live_set): that would also count the model's mean as
    // 500 frames already heard, and the first pause would then adapt to the voice far less.
    cmn_t* mean = cepstral_mean(decoder_.get());
    std::ranges::copy(initial_cepstral_mean_.mean, mean->cmn_mean);
    std::ranges::copy(initial_cepstral_mean_.sum, mean->sum);
    mean->nframe = initial_cepstral_mean_.frames;
}

std::expected<void, std::string> PocketsphinxDecoder::end_utterance() {
    in_utterance_ = false;
    if (ps_end_utt(decoder_.get()) < 0) {
        return std::unexpected(
            std::string("The speech recogniser could not finish the utterance."));
    }
    std::int32_t score = 0;
    const std::string_view hypothesis = null_as_empty(ps_get_hyp(decoder_.get(), &score));
    if (!hypothesis.empty()) {
        recognition_.text += (recognition_.text.empty() ? "" : " ") + std::string(hypothesis);
        recognition_.score += score;
    }
    auto words = collect_words();
    if (!words.empty()) {
        RecognizedPhrase phrase{.start_ms = words.front().start_ms, .end_ms = words.back().end_ms};
        for (const auto& word : words) {
            phrase.text += (phrase.text.empty() ? "" : " ") + word.text;
        }
        recognition_.phrases.push_back(std::move(phrase));
    }
    std::ranges::move(words, std::back_inserter(recognition_.words));
    return {};
}

std::vector<RecognizedWord> PocketsphinxDecoder::collect_words() const {
    std::vector<RecognizedWord> words;
    const std::uint64_t ms_per_frame = 1000 / static_cast<std::uint64_t>(frames_per_second_);
    // The frames count what was decoded; what was dropped before them came first.
    const std::uint64_t dropped_ms = dropped_samples_ * 1000 / kSampleRate;
    std::unique_ptr<ps_seg_t, SegmentDeleter> segment(ps_seg_iter(decoder_.get()));
    while (segment) {
        const std::string_view word = ps_seg_word(segment.get());
        if (!is_marker_word(word)) {
            int start_frame = 0;
            int end_frame = 0;
            ps_seg_frames(segment.get(), &start_frame, &end_frame);
            const auto frame_ms = [&](int frame) {
                return dropped_ms + static_cast<std::uint64_t>(frame) * ms_per_frame;
            };
            words.push_back({.text = std::string(base_word(word)),
                             .start_ms = frame_ms(start_frame),
                             .end_ms = frame_ms(end_frame + 1)});
        }
        // The iterator frees itself when it moves past the last segment.
        segment.reset(ps_seg_next(segment.release()));
    }
    return words;
}

}  // namespace wim_dax::platform::native_bridge
