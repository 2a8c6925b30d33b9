/*
 * Decides which token may come next and how good a finished sequence is. For each step
 * process_logits copies the raw logits into the decoder's state, masks what the rules forbid and
 * derives probabilities and log probabilities. sample_token and top_tokens then read those arrays,
 * so they are valid only after it has run for the same step. Afterwards score_sequence rates a
 * whole sequence from the log probabilities its tokens kept, while no_speech_probability works
 * from unmasked logits.
 */
#include "stt/engines/whisper_ggml/decoding_rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/whisper_ggml/log_mel.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace kernels = cpu_math::kernels;

namespace {

// Symbols that stand for sounds rather than speech, alone or after a blank.
constexpr const char* kNonSpeech[] = {
    "\"", "#",   "(",   ")",  "*",   "+",  "/",  ":",  ";",   "<",  "=",  ">",   "@",   "[",
    "\\", "]",   "^",   "_",  "`",   "{",  "|",  "}",  "~",   "「", "」", "『",  "』",  "<<",
    ">>", "<<<", ">>>", "--", "---", "-(", "-[", "('", "(\"", "((", "))", "(((", ")))", "[[",
    "]]", "{{",  "}}",  "♪♪", "♪♪♪", "♩",  "♪",  "♫",  "♬",   "♭",  "♮",  "♯",
};

// Masks the half-open range from `from` to `to`, cut to the vocabulary; an empty or reversed range
// does nothing.
void mask(std::vector<float>& logits, Token from, Token to) {
    const auto end = std::min<Token>(to, static_cast<Token>(logits.size()));
    for (Token i = std::max<Token>(from, 0); i < end; ++i) {
        logits[static_cast<std::size_t>(i)] = -INFINITY;
    }
}

void mask(std::vector<float>& logits, Token token) {
    // An id outside the vocabulary, negative or too large, therefore masks nothing.
    mask(logits, token, token + 1);
}

// Fills logprobs and probs from the masked logits. When the timestamps together are likelier than
// any text token, text is masked too and the probabilities spread over the timestamps only; the
// log probabilities keep the full distribution.
void normalise(const Vocabulary& vocabulary, DecoderState& decoder) {
    auto& logits = decoder.logits;
    auto& logprobs = decoder.logprobs;
    auto& probs = decoder.probs;
    const auto n = static_cast<int64_t>(logits.size());
    const auto begin = static_cast<int64_t>(vocabulary.special().timestamp_begin);
    probs.resize(logits.size());
    logprobs.resize(logits.size());
    // Subtracting the largest logit keeps every exponent at or below zero, so the sums cannot
    // overflow; adding it back after the logarithm restores the scale.
    const float max = *std::max_element(logits.begin(), logits.end());
    const float text_sum = kernels::exp_sum(logits.data(), max, probs.data(), begin);
    const float timestamp_sum =
        kernels::exp_sum(logits.data() + begin, max, probs.data() + begin, n - begin);
    const float log_sum = std::log(text_sum + timestamp_sum) + max;
    for (std::size_t i = 0; i < logits.size(); ++i) {
        logprobs[i] = logits[i] > -INFINITY ? logits[i] - log_sum : -INFINITY;
    }
    const float text_max = *std::max_element(logits.begin(), logits.begin() + begin);
    // Both sides are on the scale of the logits, so the common normaliser can be left out. With
    // text at 0.3 and 0.2 and two timestamps at 0.25, the timestamps' 0.5 beats 0.3 although text
    // has the likeliest single token.
    const bool timestamp_next = timestamp_sum > 0.0f && std::log(timestamp_sum) + max > text_max;
    if (timestamp_next) {
        std::fill(logits.begin(), logits.begin() + begin, -INFINITY);
        std::fill(logprobs.begin(), logprobs.begin() + begin, -INFINITY);
        std::fill(probs.begin(), probs.begin() + begin, 0.0f);
    }
    // In that example each timestamp's probability becomes 0.5, while its log probability stays ln
    // 0.25, so sequence scores remain comparable between steps.
    const float inv = 1.0f / (timestamp_next ? timestamp_sum : text_sum + timestamp_sum);
    for (float& p : probs) {
        p *= inv;
    }
}

void apply_timestamp_rules(const Vocabulary& vocabulary, const RuleOptions& options,
                           DecoderState& decoder) {
    auto& logits = decoder.logits;
    const auto& tokens = decoder.sequence.tokens;
    const Token begin = vocabulary.special().timestamp_begin;
    const Token eot = vocabulary.special().eot;
    const auto n = static_cast<Token>(logits.size());
    // Timestamps come in pairs, except right before the end of text.
    const bool last_was_timestamp = !tokens.empty() && tokens.back().id >= begin;
    // A sequence of fewer than two tokens counts as having a timestamp before, so an opening
    // timestamp is followed by text instead of a second timestamp.
    const bool penultimate_was_timestamp =
        tokens.size() < 2 || tokens[tokens.size() - 2].id >= begin;
    if (last_was_timestamp) {
        // After two timestamps in a row no third may follow. After text and one timestamp, ids
        // below eot are masked, which leaves eot itself and the closing timestamp's partner.
        if (penultimate_was_timestamp) {
            mask(logits, begin, n);
        } else {
            mask(logits, 0, eot);
        }
    }
    if (tokens.empty() && options.max_initial_ts > 0.0f) {
        const float precision =
            static_cast<float>(kChunkSeconds) / static_cast<float>(options.n_audio_ctx);
        // Converts seconds to timestamp steps. For a 30-second chunk and 1500 audio positions a
        // step is 0.02 s, so a limit of 1 s gives 50 and masking starts at begin + 51. Rounding
        // absorbs the float error of the division.
        const auto last_allowed =
            static_cast<Token>(std::round(options.max_initial_ts / precision));
        mask(logits, begin + last_allowed + 1, n);
    }
    // Timestamps never go back in time.
    if (decoder.has_ts) {
        // One timestamp step is two units of seek_delta: a value of 300 masks the first 150
        // timestamps and still allows number 150, so a repeated time stays possible.
        mask(logits, begin, begin + decoder.seek_delta / 2);
    }
}

}  // namespace

std::vector<Token> non_speech_tokens(const Vocabulary& vocabulary) {
    std::vector<Token> tokens;
    // A symbol counts only where the vocabulary holds it as a single token; others are skipped.
    // Ids may repeat, which does no more than mask them twice.
    for (const char* symbol : kNonSpeech) {
        std::string spaced(1, ' ');
        spaced.append(symbol);
        for (std::string_view text : {std::string_view(symbol), std::string_view(spaced)}) {
            if (const auto token = vocabulary.find(text)) {
                tokens.push_back(*token);
            }
        }
    }
    // Hyphens and apostrophes may join words but not start one.
    for (const char* text : {" -", " '"}) {
        if (const auto token = vocabulary.find(text)) {
            tokens.push_back(*token);
        }
    }
    return tokens;
}

void process_logits(const Vocabulary& vocabulary, const RuleOptions& options,
                    std::span<const Token> non_speech, std::span<const float> raw,
                    float temperature, DecoderState& decoder) {
    const auto& special = vocabulary.special();
    auto& logits = decoder.logits;
    // The raw logits are copied and left untouched, so one row can serve several decoders at
    // different temperatures.
    logits.assign(raw.begin(), raw.end());
    // A temperature of zero skips the division. Otherwise a value below 1 widens the gaps between
    // logits and one above 1 narrows them.
    if (temperature > 0.0f) {
        for (float& l : logits) {
            l /= temperature;
        }
    }
    const bool initial = decoder.sequence.tokens.empty();
    // Keeps the first token from ending the text at once or being a bare blank; later in the
    // sequence both are allowed again.
    if (options.suppress_blank && initial) {
        mask(logits, special.eot);
        if (const auto blank = vocabulary.find(" ")) {
            mask(logits, *blank);
        }
    }
    mask(logits, special.no_timestamps);
    if (options.no_timestamps) {
        // With every timestamp masked their sum is zero, so normalise never switches to
        // timestamps.
        mask(logits, special.timestamp_begin, static_cast<Token>(logits.size()));
    }
    // These control tokens must never be sampled as output, whatever the options.
    for (Token token : {special.sot, special.no_speech, special.solm, special.translate,
                        special.transcribe, special.prev}) {
        mask(logits, token);
    }
    // The end is exclusive, one past the last language, and relies on the language ids being
    // consecutive.
    mask(logits, vocabulary.language_token(0),
         vocabulary.language_token(vocabulary.num_languages()));
    if (options.suppress_non_speech) {
        for (Token token : non_speech) {
            mask(logits, token);
        }
    }
    apply_timestamp_rules(vocabulary, options, decoder);

    // Must come last, since the probabilities have to reflect all the masks above.
    normalise(vocabulary, decoder);
}

namespace {

// The most probable timestamp and its share of the timestamps' probability.
TokenData timestamp_summary(const Vocabulary& vocabulary, const std::vector<float>& probs) {
    TokenData data;
    const Token begin = vocabulary.special().timestamp_begin;
    // If all timestamps have zero probability, this first one stands and pt comes out as 0, the
    // small constant below preventing a division by zero.
    data.tid = begin;
    double sum = 0.0;
    double max = 0.0;
    for (std::size_t i = static_cast<std::size_t>(begin); i < probs.size(); ++i) {
        sum += probs[i];
        if (max < probs[i]) {
            max = probs[i];
            data.tid = static_cast<Token>(i);
        }
    }
    // Timestamps at 0.1 and 0.3 give pt = 0.75 and ptsum = 0.4.
    data.pt = static_cast<float>(max / (sum + 1e-10));
    data.ptsum = static_cast<float>(sum);
    return data;
}

void finish(const Vocabulary& vocabulary, const DecoderState& decoder, TokenData& data) {
    const auto i = static_cast<std::size_t>(data.id);
    data.p = decoder.probs[i];
    data.plog = decoder.logprobs[i];
    // A chosen timestamp replaces the likeliest one from the summary, so tid always agrees with
    // the token; ptsum keeps the summary's value.
    if (vocabulary.is_timestamp(data.id)) {
        data.tid = data.id;
        data.pt = data.p;
    }
}

}  // namespace

TokenData sample_token(const Vocabulary& vocabulary, DecoderState& decoder, bool best) {
    TokenData data = timestamp_summary(vocabulary, decoder.probs);
    const auto& probs = decoder.probs;
    if (best) {
        // The first of equally likely tokens wins.
        data.id = static_cast<Token>(std::max_element(probs.begin(), probs.end()) - probs.begin());
    } else {
        // Masked tokens have weight zero and are not drawn. Each draw advances the decoder's own
        // generator, which is why the state is not const here.
        std::discrete_distribution<int> distribution(probs.begin(), probs.end());
        data.id = distribution(decoder.rng);
    }
    finish(vocabulary, decoder, data);
    return data;
}

std::vector<TokenData> top_tokens(const Vocabulary& vocabulary, const DecoderState& decoder,
                                  int k) {
    const auto& logits = decoder.logits;
    std::vector<Token> ids(logits.size());
    std::iota(ids.begin(), ids.end(), 0);
    k = std::min<int>(k, static_cast<int>(ids.size()));
    // Only the first k places are sorted. Equal logits are ordered by id, so beams come out the
    // same on every run. If k exceeds the number of unmasked tokens, the tail holds tokens with a
    // log probability of minus infinity.
    std::partial_sort(ids.begin(), ids.begin() + k, ids.end(), [&](Token a, Token b) {
        const float la = logits[static_cast<std::size_t>(a)];
        const float lb = logits[static_cast<std::size_t>(b)];
        return la != lb ? la > lb : a < b;
    });
    const TokenData summary = timestamp_summary(vocabulary, decoder.probs);
    std::vector<TokenData> result;
    for (int i = 0; i < k; ++i) {
        TokenData data = summary;
        data.id = ids[static_cast<std::size_t>(i)];
        finish(vocabulary, decoder, data);
        result.push_back(data);
    }
    return result;
}

void score_sequence(Sequence& sequence, float length_penalty) {
    // An empty result has no average, so all its scores keep their former values.
    if (sequence.result_len == 0) {
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < sequence.result_len; ++i) {
        sum += sequence.tokens[static_cast<std::size_t>(i)].plog;
    }
    sequence.sum_logprobs = sum;
    sequence.avg_logprobs = sum / sequence.result_len;
    // By default the score is the average log probability. With a length penalty of 1, seven
    // tokens divide by (5 + 7) / 6 = 2, so a sum of -6 scores -3 instead of about -0.86.
    double penalty = sequence.result_len;
    if (length_penalty > 0.0f) {
        penalty = std::pow((5.0 + penalty) / 6.0, length_penalty);
    }
    sequence.score = sum / penalty;

    constexpr int kWindow = 32;
    std::map<Token, int> counts;
    int total = 0;
    // Only the last 32 tokens count, so a loop near the end shows even in a long text. One
    // repeated token gives an entropy of 0, two tokens in equal parts ln 2, about 0.69, and 32
    // different ones ln 32, about 3.47.
    for (int i = std::max(0, sequence.result_len - kWindow); i < sequence.result_len; ++i) {
        ++counts[sequence.tokens[static_cast<std::size_t>(i)].id];
        ++total;
    }
    double entropy = 0.0;
    for (const auto& [token, count] : counts) {
        const double p = static_cast<double>(count) / total;
        entropy -= p * std::log(p);
    }
    sequence.entropy = entropy;
}

float no_speech_probability(const Vocabulary& vocabulary, std::span<const float> logits_at_sot) {
    // A softmax over the whole vocabulary, of which one entry is returned. It needs the raw,
    // non-empty logits, because process_logits masks the no_speech token. The largest logit is
    // subtracted here too, to keep the exponentials in range.
    const float max = *std::max_element(logits_at_sot.begin(), logits_at_sot.end());
    double sum = 0.0;
    for (float l : logits_at_sot) {
        sum += std::exp(static_cast<double>(l - max));
    }
    const auto token = static_cast<std::size_t>(vocabulary.special().no_speech);
    return static_cast<float>(std::exp(static_cast<double>(logits_at_sot[token] - max)) / sum);
}

}  // namespace wim_dax::stt::engines::whisper_ggml
