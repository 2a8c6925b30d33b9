#pragma once

// One pocketsphinx decoder over the US English model: samples in, the words heard out.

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

struct Recognition {
    std::string text;
    // In spoken order, without silence, sentence and noise markers.
    std::vector<RecognizedWord> words;
};

class PocketsphinxDecoder {
public:
    static std::expected<PocketsphinxDecoder, std::string> open(const SpeechModel& model);

    // 16 kHz mono samples in [-1, 1], cut into utterances where the decoder's voice activity
    // detection hears a pause; silence between them is dropped. Not for two threads at once.
    std::expected<Recognition, std::string> decode(std::span<const float> samples);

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
                        std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder);

    void restart_cepstral_mean();
    std::expected<void, std::string> start_utterance();
    // Decodes one block; where it ends a stretch of speech, ends the utterance into
    // `recognition` and starts the next.
    std::expected<void, std::string> feed(std::span<const float> block, bool& heard_speech,
                                          Recognition& recognition);
    // Ends the current utterance and adds its words to `recognition`.
    std::expected<void, std::string> end_utterance(Recognition& recognition);
    std::vector<RecognizedWord> collect_words() const;

    std::unique_ptr<cmd_ln_s, ConfigDeleter> config_;
    std::unique_ptr<ps_decoder_s, DecoderDeleter> decoder_;
    std::int32_t frames_per_second_;
    // As the decoder was loaded. Every recording starts from it again: carried over, a quiet
    // recording would skew the next one.
    CepstralMean initial_cepstral_mean_;
};

// "<s>", "</s>", "<sil>", "[NOISE]", "++UM++" and the like.
bool is_marker_word(std::string_view word);
// "hello(2)" (an alternative pronunciation) is the word "hello".
std::string_view base_word(std::string_view word);

}  // namespace wim_dax::platform::native_bridge
