#pragma once

// One pocketsphinx decoder over the US English model: samples in, the words heard out.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/native_bridge/speech_model.h"

struct cmd_ln_s;
struct ps_decoder_s;

namespace wim_dax::platform::native_bridge {

struct RecognizedWord {
    std::string text;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
};

// The words of one utterance: a phrase between two pauses.
struct RecognizedPhrase {
    std::string text;
    std::uint64_t start_ms = 0;
    std::uint64_t end_ms = 0;
};

struct Recognition {
    std::string text;
    // In spoken order, without silence, sentence and noise markers.
    std::vector<RecognizedWord> words;
    // Each utterance that held words, from its first word's start to its last word's end.
    std::vector<RecognizedPhrase> phrases;
    // The sum of those utterances' path scores (log likelihoods): higher is a better match of
    // the same audio.
    std::int64_t score = 0;
};

class PocketsphinxDecoder {
public:
    // Of the samples it takes: 16 kHz mono.
    static constexpr std::size_t kSampleRate = 16000;

    // Each utterance's frames start `frame_phase` samples (modulo a frame) before its first
    // onset of speech, wherever the recording started: the words hang on where the frames fall.
    static std::expected<PocketsphinxDecoder, std::string> open(const SpeechModel& model,
                                                                std::size_t frame_phase = 0);

    // 16 kHz mono samples in [-1, 1], cut into utterances where the decoder's voice activity
    // detection hears a pause and at each of `run_starts` (offsets of speech runs a voice gate
    // joined, in rising order); silence between them is dropped. Not for two threads at once.
    std::expected<Recognition, std::string> decode(std::span<const float> samples,
                                                   std::span<const std::size_t> run_starts = {});

    // The same decoding piece by piece, for a recording while it is made: begin, then push
    // the samples as they come and end_run where a speech run ends, then finish. The same
    // samples and runs give the same recognition as decode, however they are split up.
    std::expected<void, std::string> begin();
    std::expected<void, std::string> push(std::span<const float> samples);
    std::expected<void, std::string> end_run();
    std::expected<Recognition, std::string> finish();
    // The text of the utterances ended so far in the recording being decoded.
    const std::string& text_so_far() const { return recognition_.text; }
    // The samples between the starts of two frames.
    std::size_t frame_samples() const;

private:
    struct ConfigDeleter {
        void operator()(cmd_ln_s* config) const;
    };
    struct DecoderDeleter {
        void operator()(ps_decoder_s* decoder) const;
    };
    // The live cepstral mean's whole state: the mean and what it was averaged from.
    struct CepstralMean {
        std::vector<float> mean;
        std::vector<float> sum;
        std::int32_t frames = 0;
    };

    PocketsphinxDecoder(std::unique_ptr<cmd_ln_s, ConfigDeleter> config,
                        std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder,
                        std::size_t frame_phase);

    void restart_cepstral_mean();
    std::expected<void, std::string> start_utterance();
    // Decodes the whole blocks held, and with `all` the rest too; an utterance seeking its
    // onset waits for it, or with `all` starts where it is.
    std::expected<void, std::string> drain(bool all);
    // Finds the onset of the utterance's speech and drops what comes before its first frame;
    // false while neither the onset nor the limit of the search is reached.
    bool place_frames();
    // Where in held_ the frames of an utterance with an onset at `onset` start.
    std::size_t frames_start(std::size_t onset) const;
    void drop_before_frames(std::size_t start);
    // Decodes one block; where it ends a stretch of speech, ends the utterance and starts the
    // next, and says so.
    std::expected<bool, std::string> feed(std::span<const std::int16_t> block);
    // Ends the current utterance and adds its words and phrase to the recognition.
    std::expected<void, std::string> end_utterance();
    std::vector<RecognizedWord> collect_words() const;
    // Ends the recording after a failure, so that the next one starts cleanly.
    std::unexpected<std::string> abandon(std::string error);

    std::unique_ptr<cmd_ln_s, ConfigDeleter> config_;
    std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder_;
    std::int32_t frames_per_second_;
    // As the decoder was loaded. Every recording starts from it again: carried over, a quiet
    // recording would skew the next one.
    CepstralMean initial_cepstral_mean_;
    // The recording being decoded.
    Recognition recognition_;
    // Samples not decoded yet: a block not full yet, or all since the utterance started while
    // its onset is not heard.
    std::vector<std::int16_t> held_;
    std::size_t frame_phase_ = 0;
    bool seeking_onset_ = false;
    std::size_t scanned_ = 0;        // of held_, while seeking
    std::int64_t envelope_sum_ = 0;  // of the magnitudes of the last few samples scanned
    std::uint64_t dropped_samples_ = 0;
    bool heard_speech_ = false;
    bool in_utterance_ = false;
};

// What decode does with begin, push, end_run and finish, for any decoder that has them.
template <typename Decoder>
std::expected<Recognition, std::string> decode_by_runs(Decoder& decoder,
                                                       std::span<const float> samples,
                                                       std::span<const std::size_t> run_starts) {
    if (auto begun = decoder.begin(); !begun) {
        return std::unexpected(begun.error());
    }
    std::size_t at = 0;
    for (const std::size_t run_start : run_starts) {
        const std::size_t end = std::min(run_start, samples.size());
        if (end <= at) {
            continue;
        }
        if (auto pushed = decoder.push(samples.subspan(at, end - at)); !pushed) {
            return std::unexpected(pushed.error());
        }
        if (auto ended = decoder.end_run(); !ended) {
            return std::unexpected(ended.error());
        }
        at = end;
    }
    if (auto pushed = decoder.push(samples.subspan(at)); !pushed) {
        return std::unexpected(pushed.error());
    }
    return decoder.finish();
}

// "<s>", "</s>", "<sil>", "[NOISE]", "++UM++" and the like.
bool is_marker_word(std::string_view word);
// "hello(2)" (an alternative pronunciation) is the word "hello".
std::string_view base_word(std::string_view word);

}  // namespace wim_dax::platform::native_bridge
