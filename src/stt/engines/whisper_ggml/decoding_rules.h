#pragma once

// The rules applied to the decoder's logits before a token is chosen (suppressed tokens,
// timestamp pairing and order), the choice itself (best, sampled or the top k for beam search)
// and the score that ranks finished sequences.

#include <random>
#include <span>
#include <vector>

#include "stt/engines/whisper_ggml/vocabulary.h"

namespace wim_dax::stt::engines::whisper_ggml {

struct TokenData {
    Token id = 0;
    Token tid = 0;       // the most probable timestamp token at this step
    float p = 0.0f;      // probability after the rules
    float plog = 0.0f;   // log probability after the rules
    float pt = 0.0f;     // probability of `tid` among timestamps
    float ptsum = 0.0f;  // probability of all timestamps
};

struct Sequence {
    std::vector<TokenData> tokens;
    int result_len = 0;  // tokens that count as the result
    double sum_logprobs_all = 0.0;
    double sum_logprobs = -INFINITY;
    double avg_logprobs = -INFINITY;
    double entropy = 0.0;
    double score = -INFINITY;
};

// One decoding slot: a beam or a sample.
struct DecoderState {
    Sequence sequence;
    int seek_delta = 0;  // frames the window moves by when this sequence wins
    bool failed = false;
    bool completed = false;
    bool has_ts = false;  // a timestamp other than <|0.00|> was chosen
    std::vector<float> logits;
    std::vector<float> logprobs;
    std::vector<float> probs;
    std::mt19937 rng;
};

struct RuleOptions {
    bool suppress_blank = true;
    bool suppress_non_speech = false;
    bool no_timestamps = false;
    float max_initial_ts = 1.0f;  // seconds
    int n_audio_ctx = 1500;       // sets the length of one timestamp step
};

// The token ids that the non-speech rule suppresses in this vocabulary.
std::vector<Token> non_speech_tokens(const Vocabulary& vocabulary);

// Copies the raw logits, divides them by the temperature (when above 0), applies the rules and
// fills the decoder's logits, logprobs and probs.
void process_logits(const Vocabulary& vocabulary, const RuleOptions& options,
                    std::span<const Token> non_speech, std::span<const float> raw,
                    float temperature, DecoderState& decoder);

// The most probable token, or one drawn from the probabilities with the decoder's generator.
TokenData sample_token(const Vocabulary& vocabulary, DecoderState& decoder, bool best);

// The k tokens with the highest logits, best first.
std::vector<TokenData> top_tokens(const Vocabulary& vocabulary, const DecoderState& decoder, int k);

// Sums, averages, length-penalised score and the entropy of the last 32 tokens of the result.
void score_sequence(Sequence& sequence, float length_penalty);

// Probability of the no-speech token under the raw logits at the start token.
float no_speech_probability(const Vocabulary& vocabulary, std::span<const float> logits_at_sot);

}  // namespace wim_dax::stt::engines::whisper_ggml
