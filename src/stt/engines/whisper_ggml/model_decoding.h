/*
 * Puts one Encoder and one Decoder, built over the same model and thread pool, behind the
 * DecodingModel interface. The window loop sets the slots, encodes a window, runs the prompt, then
 * steps the live slots one token at a time, reordering them when beams change places. The sizes
 * and the vocabulary come straight from the model.
 */
#pragma once

// The window loop's view of the real model: spectrogram, encoder and decoder together.

#include "stt/engines/whisper_ggml/decoder.h"
#include "stt/engines/whisper_ggml/encoder.h"
#include "stt/engines/whisper_ggml/log_mel.h"
#include "stt/engines/whisper_ggml/model.h"
#include "stt/engines/whisper_ggml/transcriber.h"

namespace wim_dax::stt::engines::whisper_ggml {

class ModelDecoding final : public DecodingModel {
public:
    ModelDecoding(const Model& model, const LogMel& mel, ThreadPool& pool)
        : model_(model), mel_(mel), encoder_(model, pool), decoder_(model, pool) {
        // detect_language() prompts without setting slots itself, so a new object has to start
        // with one.
        decoder_.set_slots(1);
    }

    const Vocabulary& vocabulary() const override { return model_.vocabulary(); }
    int n_audio_ctx() const override { return model_.hparams().n_audio_ctx; }
    int n_text_ctx() const override { return model_.hparams().n_text_ctx; }
    float loudness(int frame) const override;

    void set_slots(int n) override { decoder_.set_slots(n); }
    std::expected<void, RunError> encode(int seek) override;
    std::expected<void, RunError> prompt(std::span<const Token> tokens, int sot_index,
                                         std::vector<float>& last,
                                         std::vector<float>& at_sot) override;
    // One source per slot; the window loop passes -1 for a slot that takes over no other slot's
    // text.
    void reorder(std::span<const int> sources, int length) override {
        decoder_.reorder(sources, length);
    }
    std::expected<void, RunError> step(std::span<const SlotToken> tokens, int position,
                                       std::vector<float>& logits) override;

    const Encoder& encoder() const { return encoder_; }

    // Between transcriptions: what the tokens of the last one took is given back.
    void release_tokens() { decoder_.release_tokens(); }

private:
    // The model and the spectrogram are borrowed: both must outlive this object.
    const Model& model_;
    const LogMel& mel_;
    Encoder encoder_;
    Decoder decoder_;
    std::vector<DecoderInput> batch_;
    std::vector<float> logits_;
};

}  // namespace wim_dax::stt::engines::whisper_ggml
