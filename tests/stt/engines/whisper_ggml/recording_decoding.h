#pragma once

#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>
#include <span>
#include <vector>

#include "stt/engines/whisper_ggml/model_decoding.h"

namespace wim_dax::stt::engines::whisper_ggml::test {

using cpu_math::ThreadPool;

// The real model, with every prompt and step token written down in order. Once `end_after`
// tokens are written, every step's logits make the end of text certain, so that a decoding of
// which only the start is compared stops there.
class RecordingDecoding final : public DecodingModel {
public:
    RecordingDecoding(const Model& model, const LogMel& mel, ThreadPool& pool,
                      std::size_t end_after = std::numeric_limits<std::size_t>::max())
        : real_(model, mel, pool), end_after_(end_after) {}

    const Vocabulary& vocabulary() const override { return real_.vocabulary(); }
    int n_audio_ctx() const override { return real_.n_audio_ctx(); }
    int n_text_ctx() const override { return real_.n_text_ctx(); }
    float loudness(int frame) const override { return real_.loudness(frame); }
    void set_slots(int n) override { real_.set_slots(n); }
    std::expected<void, RunError> encode(int seek) override { return real_.encode(seek); }
    std::expected<void, RunError> prompt(std::span<const Token> tokens, int sot_index,
                                         std::vector<float>& last,
                                         std::vector<float>& at_sot) override {
        tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
        auto prompted = real_.prompt(tokens, sot_index, last, at_sot);
        if (prompted)
            chosen_from_.push_back(last);
        return prompted;
    }
    void reorder(std::span<const int> sources, int length) override {
        real_.reorder(sources, length);
    }
    std::expected<void, RunError> step(std::span<const SlotToken> tokens, int position,
                                       std::vector<float>& logits) override {
        for (const auto& token : tokens) {
            tokens_.push_back(token.token);
        }
        auto stepped = real_.step(tokens, position, logits);
        if (stepped) {
            const auto n_vocab = static_cast<std::ptrdiff_t>(vocabulary().size());
            chosen_from_.emplace_back(logits.begin(), logits.begin() + n_vocab);
        }
        if (stepped && tokens_.size() >= end_after_) {
            const auto n_vocab = static_cast<std::size_t>(vocabulary().size());
            std::fill(logits.begin(), logits.end(), -INFINITY);
            for (std::size_t row = 0; row < tokens.size(); ++row) {
                logits[row * n_vocab + static_cast<std::size_t>(vocabulary().special().eot)] = 0.0f;
            }
        }
        return stepped;
    }

    const std::vector<Token>& tokens() const { return tokens_; }
    // The raw logits (slot 0's) that each token after the prompt was chosen from, in order.
    const std::vector<std::vector<float>>& chosen_from() const { return chosen_from_; }

private:
    ModelDecoding real_;
    std::size_t end_after_;
    std::vector<Token> tokens_;
    std::vector<std::vector<float>> chosen_from_;
};

}  // namespace wim_dax::stt::engines::whisper_ggml::test
