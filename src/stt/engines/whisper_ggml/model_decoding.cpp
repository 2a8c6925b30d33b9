/*
 * Connects the encoder and decoder to a decoding loop and turns their exceptions into error
 * values. Encoding a window of the spectrogram hands the result to the decoder, so it has to come
 * before the prompt and the steps for that window. Prompt and step then build a batch of tokens in
 * a shared buffer and run the decoder on it.
 */
#include "stt/engines/whisper_ggml/model_decoding.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

namespace wim_dax::stt::engines::whisper_ggml {

namespace {

// Running out of memory is the one way a forward pass can fail.
template <typename Body>
std::expected<void, RunError> guarded(int code, std::string_view what, Body&& body) {
    // Exceptions derived from std::exception end here, with the caller's code and the name of the
    // pass in the error.
    try {
        body();
        return {};
    } catch (const std::exception& e) {
        return std::unexpected(RunError{code, fmt::format("The {} failed: {}.", what, e.what())});
    }
}

}  // namespace

// The mean over the mel rows of one frame, in the spectrogram's scaled log units; 0 when there are
// no rows.
float ModelDecoding::loudness(int frame) const {
    float sum = 0.0f;
    for (int m = 0; m < mel_.n_mel; ++m) {
        sum += mel_.at(m, frame);
    }
    return mel_.n_mel > 0 ? sum / static_cast<float>(mel_.n_mel) : 0.0f;
}

std::expected<void, RunError> ModelDecoding::encode(int seek) {
    return guarded(kErrorEncoder, "encoder", [&] {
        encoder_.run(mel_, seek);
        decoder_.set_audio(encoder_.output(), encoder_.scratch());
    });
}

std::expected<void, RunError> ModelDecoding::prompt(std::span<const Token> tokens, int sot_index,
                                                    std::vector<float>& last,
                                                    std::vector<float>& at_sot) {
    return guarded(kErrorDecoder, "decoder", [&] {
        const int n = static_cast<int>(tokens.size());
        batch_.clear();
        for (int i = 0; i < n; ++i) {
            // Only the token at sot_index and the last one ask for logits. Four tokens with
            // sot_index 1 give two rows; if sot_index is the last token there is one row, and both
            // copies below take it.
            batch_.push_back(
                {tokens[static_cast<std::size_t>(i)], i, 0, i == sot_index || i == n - 1});
        }
        decoder_.run(batch_, logits_);
        const auto n_vocab = static_cast<std::ptrdiff_t>(model_.hparams().n_vocab);
        at_sot.assign(logits_.begin(), logits_.begin() + n_vocab);
        last.assign(logits_.end() - n_vocab, logits_.end());
    });
}

// All tokens share one position and differ by slot, and each asks for its logits, which go
// straight into the caller's buffer.
std::expected<void, RunError> ModelDecoding::step(std::span<const SlotToken> tokens, int position,
                                                  std::vector<float>& logits) {
    return guarded(kErrorDecoder, "decoder", [&] {
        batch_.clear();
        for (const auto& token : tokens) {
            batch_.push_back({token.token, position, token.slot, true});
        }
        decoder_.run(batch_, logits);
    });
}

}  // namespace wim_dax::stt::engines::whisper_ggml
