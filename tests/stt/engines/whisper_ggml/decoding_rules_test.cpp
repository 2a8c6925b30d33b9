// The rules applied to logits before a token is chosen, the choice and the sequence score.
#include <gtest/gtest.h>

#include <cmath>

#include "stt/engines/whisper_ggml/decoding_rules.h"
#include "stt/engines/whisper_ggml/model_writer.h"

namespace wim_dax::stt::engines::whisper_ggml {
namespace {

// Checks, on logits built by hand over a 51865-token vocabulary, which tokens the rules mask,
// which token is then picked and how a finished sequence is scored. Most tests go through after(),
// which replays a list of tokens into a DecoderState, runs process_logits on raw logits and hands
// the state back for masked(), sample_token or top_tokens to look at. The vocabulary is built on
// first use and then shared; id() and ts() turn words and timestamp steps into its ids.
const Vocabulary& vocab() {
    static const Vocabulary vocabulary(51865, test::default_words());
    return vocabulary;
}

Token id(const char* text) {
    // The text must be in the vocabulary, because the result of find is dereferenced here.
    return *vocab().find(text);
}
Token ts(int step) {
    return vocab().special().timestamp_begin + step;
}

TokenData chosen(Token token) {
    TokenData data;
    data.id = token;
    return data;
}

// Flat text logits with timestamps far below them.
std::vector<float> text_logits() {
    std::vector<float> raw(51865, 0.0f);
    // Together the 1501 timestamps weigh 1501 * e^-10, about 0.07, against 1 for a single text
    // token, so these logits do not force a timestamp.
    std::fill(raw.begin() + vocab().special().timestamp_begin, raw.end(), -10.0f);
    return raw;
}

// Runs the rules on the logits after the given tokens.
DecoderState after(std::initializer_list<Token> tokens, RuleOptions options = {},
                   std::vector<float> raw = text_logits()) {
    DecoderState decoder;
    decoder.seek_delta = 3000;
    for (Token t : tokens) {
        decoder.sequence.tokens.push_back(chosen(t));
        // ts(0) fails this strict test, so it opens a segment without setting has_ts or moving
        // seek_delta. ts(60) sets seek_delta to 120, two units a step.
        if (t > vocab().special().timestamp_begin) {
            decoder.has_ts = true;
            decoder.seek_delta = 2 * (t - vocab().special().timestamp_begin);
        }
    }
    const auto non_speech = non_speech_tokens(vocab());
    process_logits(vocab(), options, non_speech, raw, 0.0f, decoder);
    return decoder;
}

bool masked(const DecoderState& d, Token token) {
    return d.logits[static_cast<std::size_t>(token)] == -INFINITY;
}

TEST(WhisperDecodingRules, SuppressesSpecialTokensAlwaysAndBlanksAtTheStart) {
    const auto& s = vocab().special();
    const auto first = after({}, {.max_initial_ts = 0.0f});
    for (Token t : {s.eot, id(" "), s.sot, s.no_speech, s.no_timestamps, s.translate, s.transcribe,
                    s.prev, s.solm, vocab().language_token(0), vocab().language_token(98)}) {
        EXPECT_TRUE(masked(first, t)) << vocab().text(t);
    }
    EXPECT_FALSE(masked(first, id(" hello")));
    const auto later = after({ts(0), id(" hello")});
    EXPECT_FALSE(masked(later, s.eot));
    EXPECT_FALSE(masked(later, id(" ")));
    EXPECT_TRUE(masked(later, s.no_timestamps));
}

TEST(WhisperDecodingRules, SuppressesNonSpeechSymbolsOnlyWhenAsked) {
    const std::initializer_list<const char*> symbols{"(", " (", "[", "<", " -", " '", "♪", " ♪"};
    const auto suppressed = after({ts(0), id(" hello")}, {.suppress_non_speech = true});
    const auto kept = after({ts(0), id(" hello")}, {.suppress_non_speech = false});
    for (const char* symbol : symbols) {
        if (!vocab().find(symbol)) {
            continue;
        }
        EXPECT_TRUE(masked(suppressed, id(symbol))) << symbol;
        EXPECT_FALSE(masked(kept, id(symbol))) << symbol;
    }
    EXPECT_FALSE(masked(suppressed, id("-"))) << "a hyphen inside a word stays";
    EXPECT_FALSE(masked(suppressed, id(" hello")));
}

TEST(WhisperDecodingRules, TimestampsComeInPairsAndNeverGoBack) {
    const auto& s = vocab().special();
    // After text and one timestamp: a second timestamp or the end, no text.
    const auto open = after({ts(0), id(" hello"), ts(60)});
    EXPECT_TRUE(masked(open, id(" world")));
    EXPECT_FALSE(masked(open, s.eot));
    // The same step may be repeated, since one segment's end can be the next one's start; a
    // seek_delta of 120 bars only the steps below 60.
    EXPECT_FALSE(masked(open, ts(60)));
    EXPECT_TRUE(masked(open, ts(59))) << "earlier than the last timestamp";
    // After a pair: text, no timestamp.
    const auto pair = after({ts(0), id(" hello"), ts(60), ts(60)});
    EXPECT_TRUE(masked(pair, ts(61)));
    EXPECT_FALSE(masked(pair, id(" world")));
    // No timestamps at all when asked.
    const auto plain = after({id(" hello")}, {.no_timestamps = true});
    EXPECT_TRUE(masked(plain, ts(10)));
}

TEST(WhisperDecodingRules, TheFirstTimestampIsAtMostMaxInitialTs) {
    // 1 s is 50 steps of 20 ms.
    const auto first = after({}, {.max_initial_ts = 1.0f});
    EXPECT_FALSE(masked(first, ts(50)));
    EXPECT_TRUE(masked(first, ts(51)));
    // A limit of 0 means no limit: even ts(1500), the last timestamp, stays open.
    const auto unlimited = after({}, {.max_initial_ts = 0.0f});
    EXPECT_FALSE(masked(unlimited, ts(1500)));
}

TEST(WhisperDecodingRules, ATimestampIsForcedWhenTimestampsTogetherOutweighAnyText) {
    std::vector<float> raw(51865, 0.0f);  // 1501 timestamps against single text tokens
    // ln 1501 is about 7.3, above the 0 of the best text token, so text is masked. ts(0) left
    // has_ts unset, so none of the 1501 is barred as too early.
    const auto forced = after({ts(0), id(" hello")}, {}, raw);
    EXPECT_TRUE(masked(forced, id(" world")));
    EXPECT_TRUE(masked(forced, vocab().special().eot));
    EXPECT_NEAR(forced.probs[static_cast<std::size_t>(ts(10))], 1.0 / 1501.0, 1e-6)
        << "probabilities spread over the 1501 timestamps";
    // Now 14 beats 7.3 and text stays: e^14 is about 1.2 million against at most 51864 for the
    // other tokens together, a probability near 0.96.
    raw[static_cast<std::size_t>(id(" world"))] = 14.0f;
    const auto text = after({ts(0), id(" hello")}, {}, raw);
    EXPECT_FALSE(masked(text, id(" world")));
    EXPECT_GT(text.probs[static_cast<std::size_t>(id(" world"))], 0.9f);
}

TEST(WhisperDecodingRules, TheBestTokenCarriesItsTimestampAndProbabilities) {
    std::vector<float> raw(51865, -30.0f);
    raw[static_cast<std::size_t>(id(" hello"))] = 5.0f;
    raw[static_cast<std::size_t>(id(" world"))] = 4.0f;
    raw[static_cast<std::size_t>(ts(20))] = 1.0f;
    raw[static_cast<std::size_t>(ts(21))] = 2.0f;
    auto decoder = after({ts(0), id(" the")}, {}, raw);
    const TokenData best = sample_token(vocab(), decoder, true);
    EXPECT_EQ(best.id, id(" hello"));
    EXPECT_EQ(best.tid, ts(21));
    // 148.4 / (148.4 + 54.6 + 2.7 + 7.4) is about 0.70; the tokens left at -30 add next to
    // nothing.
    EXPECT_NEAR(best.p,
                std::exp(5.0) / (std::exp(5.0) + std::exp(4.0) + std::exp(1.0) + std::exp(2.0)),
                1e-3);
    // pt is a share among timestamps only, 7.4 / 10.1 or about 0.73, although the chosen token is
    // text.
    EXPECT_NEAR(best.pt, std::exp(2.0) / (std::exp(1.0) + std::exp(2.0)), 1e-3);
    const auto top = top_tokens(vocab(), decoder, 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].id, id(" hello"));
    EXPECT_EQ(top[1].id, id(" world"));
    EXPECT_EQ(top[2].id, ts(21));
    EXPECT_EQ(top[2].tid, ts(21));
}

TEST(WhisperDecodingRules, SequencesAreScoredByMeanLogProbabilityAndEntropy) {
    Sequence sequence;
    for (int i = 0; i < 40; ++i) {
        TokenData token = chosen(i < 8 ? 100 + i : 7);
        token.plog = -0.5f;
        sequence.tokens.push_back(token);
    }
    sequence.result_len = 40;
    score_sequence(sequence, -1.0f);
    EXPECT_DOUBLE_EQ(sequence.sum_logprobs, -20.0);
    EXPECT_DOUBLE_EQ(sequence.avg_logprobs, -0.5);
    EXPECT_DOUBLE_EQ(sequence.score, -0.5);
    EXPECT_DOUBLE_EQ(sequence.entropy, 0.0) << "the last 32 tokens repeat one token";
    // At a penalty of 1 the divisor is (5 + 40) / 6 = 7.5, where the negative penalty above
    // divided by the length, 40.
    score_sequence(sequence, 1.0f);
    EXPECT_DOUBLE_EQ(sequence.score, -20.0 / (45.0 / 6.0));
    // Only the first result_len tokens count: 8 leaves the ids 100 to 107 once apiece, whose
    // entropy is ln 8, about 2.08.
    sequence.result_len = 8;
    score_sequence(sequence, -1.0f);
    EXPECT_NEAR(sequence.entropy, std::log(8.0), 1e-12) << "eight different tokens";
}

TEST(WhisperDecodingRules, NoSpeechProbabilityComesFromTheRawLogitsAtTheStart) {
    std::vector<float> raw(51865, 0.0f);
    // e to this logit is 51864, as much as the other 51864 tokens at e^0 together, hence one half.
    // The rules mask this token, so the function must be given logits they have not touched.
    raw[static_cast<std::size_t>(vocab().special().no_speech)] = std::log(51864.0f);
    EXPECT_NEAR(no_speech_probability(vocab(), raw), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
