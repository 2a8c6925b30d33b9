// The window loop with scripted logits: segments and their times, windows, the no-speech skip,
// temperature fallback, beam search, language detection and the prompt.
#include <gtest/gtest.h>
#include <atomic>

#include <cmath>
#include <functional>
#include <map>

#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/engines/whisper_ggml/transcriber.h"

namespace wim_dax::stt::engines::whisper_ggml {
namespace {

constexpr int kVocab = 51865;

const Vocabulary& vocab() {
    static const Vocabulary vocabulary(kVocab, test::default_words());
    return vocabulary;
}
const SpecialTokens& special() {
    return vocab().special();
}
Token id(const char* text) {
    return *vocab().find(text);
}
Token ts(int step) {
    return special().timestamp_begin + step;
}

// Logits of -20 except for the tokens given.
std::vector<float> logits(std::initializer_list<std::pair<Token, float>> tokens) {
    std::vector<float> out(kVocab, -20.0f);
    for (const auto& [token, value] : tokens) {
        out[static_cast<std::size_t>(token)] = value;
    }
    return out;
}

// Strongly favours one token.
std::vector<float> next(Token token) {
    return logits({{token, 10.0f}});
}

// Decodes with logits from a script of (window start, tokens so far after the prompt).
class ScriptedModel final : public DecodingModel {
public:
    using Script = std::function<std::vector<float>(int seek, const std::vector<Token>& generated)>;

    explicit ScriptedModel(Script script) : script_(std::move(script)) { slots_.resize(1); }

    const Vocabulary& vocabulary() const override { return vocab(); }
    int n_audio_ctx() const override { return 1500; }
    int n_text_ctx() const override { return 100; }  // at most 46 tokens per window
    float loudness(int frame) const override {
        return frame < static_cast<int>(levels.size()) ? levels[static_cast<std::size_t>(frame)]
                                                       : -1.0f;
    }
    void set_slots(int n) override { slots_.resize(static_cast<std::size_t>(n)); }

    std::expected<void, RunError> encode(int seek) override {
        seek_ = seek;
        encoded.push_back(seek);
        return {};
    }

    std::expected<void, RunError> prompt(std::span<const Token> tokens, int sot_index,
                                         std::vector<float>& last,
                                         std::vector<float>& at_sot) override {
        prompts.emplace_back(tokens.begin(), tokens.end());
        prompt_length_ = tokens.size();
        slots_.at(0).assign(tokens.begin(), tokens.end());
        if (tokens.size() == 1 && tokens[0] == special().sot) {
            last = language_logits;
            at_sot = language_logits;
            return {};
        }
        last = script_(seek_, {});
        const bool prompted = tokens.front() == special().prev;
        at_sot = prompted || unprompted_sot_logits.empty() ? sot_logits : unprompted_sot_logits;
        (void)sot_index;
        return {};
    }

    void reorder(std::span<const int> sources, int length) override {
        auto copy = slots_;
        for (std::size_t j = 0; j < sources.size(); ++j) {
            if (sources[j] >= 0) {
                copy[j] = slots_[static_cast<std::size_t>(sources[j])];
                copy[j].resize(static_cast<std::size_t>(length));
            }
        }
        slots_ = std::move(copy);
    }

    std::expected<void, RunError> step(std::span<const SlotToken> tokens, int position,
                                       std::vector<float>& out) override {
        out.clear();
        for (const auto& token : tokens) {
            auto& slot = slots_.at(static_cast<std::size_t>(token.slot));
            EXPECT_EQ(slot.size(), static_cast<std::size_t>(position));
            slot.push_back(token.token);
            const std::vector<Token> generated(
                slot.begin() + static_cast<std::ptrdiff_t>(prompt_length_), slot.end());
            const auto row = script_(seek_, generated);
            out.insert(out.end(), row.begin(), row.end());
        }
        return {};
    }

    std::vector<int> encoded;
    std::vector<std::vector<Token>> prompts;
    std::vector<float> levels;  // of each mel frame; those not given are all as quiet
    std::vector<float> sot_logits = logits({});
    // After a prompt without earlier text, when given.
    std::vector<float> unprompted_sot_logits;
    std::vector<float> language_logits = logits({});

private:
    Script script_;
    int seek_ = 0;
    std::size_t prompt_length_ = 0;
    std::vector<std::vector<Token>> slots_;
};

// Follows a fixed token list for every window start it names.
ScriptedModel::Script follow(std::map<int, std::vector<Token>> by_seek) {
    return [by_seek](int seek, const std::vector<Token>& generated) {
        const auto& tokens = by_seek.at(seek);
        return next(generated.size() < tokens.size() ? tokens[generated.size()] : special().eot);
    };
}

std::pair<int64_t, int64_t> times(const Segment& s) {
    return {s.t0, s.t1};
}
std::pair<int64_t, int64_t> times(int64_t t0, int64_t t1) {
    return {t0, t1};
}

FullParams greedy() {
    auto params = default_full_params(SamplingStrategy::Greedy);
    params.language = "en";
    return params;
}

TEST(WhisperTranscriber, CutsSegmentsAtTimestampsAndMovesTheWindowToTheLastOne) {
    ScriptedModel model(follow({
        {0,
         {ts(0), id(" hello"), id(" world"), ts(50), ts(50), id(" the"), id(" test"), ts(125),
          ts(125), special().eot}},
        {250, {ts(0), id(" Wim"), ts(300)}},
    }));
    const auto segments = transcribe(model, 900, greedy());
    ASSERT_TRUE(segments) << segments.error().message;
    ASSERT_EQ(segments->size(), 3u);
    EXPECT_EQ((*segments)[0].text, " hello world");
    EXPECT_EQ(times((*segments)[0]), times(0, 100));
    EXPECT_EQ((*segments)[1].text, " the test");
    EXPECT_EQ(times((*segments)[1]), times(100, 250));
    EXPECT_EQ((*segments)[2].text, " Wim");
    EXPECT_EQ(times((*segments)[2]), times(250, 850));
    EXPECT_EQ(model.encoded, (std::vector<int>{0, 250}));
    // The second window is prompted with the first one's text.
    const auto& second = model.prompts.back();
    EXPECT_EQ(second.front(), special().prev);
    EXPECT_EQ(second[2], id(" hello"));
    EXPECT_EQ(std::vector<Token>(second.end() - 3, second.end()),
              (std::vector<Token>{special().sot, vocab().language_token(0), special().transcribe}));
}

// Text closed by one timestamp says nothing more is heard in the window: the next window starts
// where this one ends, not in the silence after the last words.
TEST(WhisperTranscriber, TextClosedByOneTimestampMovesTheWindowPastItsEnd) {
    ScriptedModel model(follow({
        {0, {ts(0), id(" hello"), ts(125), special().eot}},
        {3000, {ts(50), id(" Wim"), ts(100), special().eot}},
    }));
    const auto segments = transcribe(model, 4000, greedy());
    ASSERT_TRUE(segments) << segments.error().message;
    ASSERT_EQ(segments->size(), 2u);
    EXPECT_EQ(times((*segments)[0]), times(0, 250));
    EXPECT_EQ(times((*segments)[1]), times(3100, 3200));
    EXPECT_EQ(model.encoded, (std::vector<int>{0, 3000}));
}

TEST(WhisperTranscriber, TextWithoutAClosingTimestampEndsAtTheEndOfTheAudio) {
    ScriptedModel model(follow({{0, {ts(0), id(" hello"), special().eot}}}));
    const auto segments = transcribe(model, 300, greedy());
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_EQ((*segments)[0].t0, 0);
    EXPECT_EQ((*segments)[0].t1, 300) << "not 30 s past the window's start";
}

// Work whose result is no longer wanted ends at once: before the first window, or at the next
// decoder step once asked.
TEST(WhisperTranscriber, AStopEndsTheRunBeforeItsNextWindowOrStep) {
    for (const std::size_t stop_after : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(stop_after);
        std::atomic<bool> stop = stop_after == 0;
        std::size_t steps = 0;
        const auto script = follow({{0, {ts(0), id(" hello"), id(" world"), ts(50)}}});
        ScriptedModel model([&](int seek, const std::vector<Token>& generated) {
            if (!generated.empty() && ++steps == stop_after) {
                stop = true;
            }
            return script(seek, generated);
        });
        auto params = greedy();
        params.stop = &stop;
        const auto segments = transcribe(model, 900, params);
        ASSERT_FALSE(segments);
        EXPECT_EQ(segments.error().code, kErrorStopped);
        EXPECT_EQ(model.encoded.size(), stop_after == 0 ? 0u : 1u);
        EXPECT_EQ(steps, stop_after) << "no step after the stop";
    }
}

TEST(WhisperTranscriber, AudioOfOneSecondOrLessGivesNoSegments) {
    ScriptedModel model(follow({{0, {ts(0), id(" hello"), ts(40)}}}));
    const auto segments = transcribe(model, 100, greedy());
    ASSERT_TRUE(segments);
    EXPECT_TRUE(segments->empty());
    EXPECT_TRUE(model.encoded.empty());
}

// Speech at 0.3 over the frames of `spoken`, room tone 20 dB below elsewhere.
std::vector<float> speech_levels(int n_frames, std::initializer_list<std::pair<int, int>> spoken) {
    std::vector<float> levels(static_cast<std::size_t>(n_frames), -0.2f);
    for (const auto& [from, to] : spoken) {
        std::fill(levels.begin() + from, levels.begin() + to, 0.3f);
    }
    return levels;
}

std::string text_of(const std::vector<Segment>& segments) {
    std::string text;
    for (const auto& segment : segments) {
        text += segment.text;
    }
    return text;
}

// whisper.cpp's decoder stops at a timestamp less than a second before the end of the audio; the
// words said after it are decoded when that last second sounds, and only then.
TEST(WhisperFileTail, TheWordsAfterATimestampInTheLastSecondAreDecodedWhenItSounds) {
    const auto script = follow(
        {{0, {ts(0), id(" hello"), ts(256), ts(256), id(" world"), ts(290), special().eot}}});
    struct Case {
        const char* name;
        std::vector<float> levels;
        const char* text;
        std::size_t decodings;
    };
    const std::vector<Case> cases{
        {"words_in_the_last_second", speech_levels(605, {{100, 400}, {515, 580}}), " hello world",
         2},
        {"room_tone_after_the_timestamp", speech_levels(605, {{100, 400}}), " hello", 1},
        {"one_level_throughout", {}, " hello", 1},
        {"a_click_shorter_than_a_syllable", speech_levels(605, {{100, 400}, {530, 535}}), " hello",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModel model(script);
        model.levels = c.levels;
        const auto segments = transcribe(model, 605, greedy());
        ASSERT_TRUE(segments) << segments.error().message;
        EXPECT_EQ(text_of(*segments), c.text);
        EXPECT_EQ(model.prompts.size(), c.decodings);
        EXPECT_EQ(model.encoded, (std::vector<int>{0})) << "the window is encoded once";
        EXPECT_EQ(segments->back().t1, std::string(c.text) == " hello" ? 512 : 580);
    }
}

// Audio that ends less than a second after the last window's reach: what is left is a window of
// its own when it sounds, and Whisper's no-speech probability alone can still drop it, as a
// window that is nearly all padding gets confident text that is not there.
TEST(WhisperFileTail, WhatIsLeftPastTheLastWindowIsDecodedUnlessItHoldsNoSpeech) {
    struct Case {
        const char* name;
        std::vector<float> levels;
        float no_speech_logit;
        const char* text;
        std::vector<int> encoded;
    };
    const std::vector<Case> cases{
        {"speech_left",
         speech_levels(3060, {{100, 2000}, {3005, 3050}}),
         -20.0f,
         " hello world",
         {0, 3000}},
        {"room_tone_left", speech_levels(3060, {{100, 2000}}), -20.0f, " hello", {0}},
        {"no_speech_heard_in_it",
         speech_levels(3060, {{100, 2000}, {3005, 3050}}),
         10.0f,
         " hello",
         {0, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModel model(follow({{0, {ts(0), id(" hello"), ts(1495), special().eot}},
                                    {3000, {ts(0), id(" world"), ts(30), special().eot}}}));
        model.levels = c.levels;
        model.sot_logits = logits({{special().no_speech, c.no_speech_logit}});
        const auto segments = transcribe(model, 3060, greedy());
        ASSERT_TRUE(segments) << segments.error().message;
        EXPECT_EQ(text_of(*segments), c.text);
        EXPECT_EQ(model.encoded, c.encoded);
    }
}

// In the window of what is left past the last one, text between one timestamp and itself is
// invented from the padding and dropped; text that takes time there is kept, as is text of no
// length in a window of full length.
TEST(WhisperFileTail, TextOfNoLengthInTheShortLastWindowIsDropped) {
    struct Case {
        const char* name;
        std::vector<Token> last_window;
        const char* text;
    };
    const std::vector<Case> cases{
        {"a_word_that_takes_time", {ts(0), id(" world"), ts(25), special().eot}, " hello world"},
        {"a_line_of_no_length", {ts(5), id(" world"), ts(5), special().eot}, " hello"},
        {"no_length_after_a_word",
         {ts(0), id(" world"), ts(15), ts(15), id(" hello"), ts(15), special().eot},
         " hello world"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModel model(
            follow({{0, {ts(0), id(" hello"), ts(1495), special().eot}}, {3000, c.last_window}}));
        model.levels = speech_levels(3060, {{100, 2000}, {3005, 3025}});
        const auto segments = transcribe(model, 3060, greedy());
        ASSERT_TRUE(segments) << segments.error().message;
        EXPECT_EQ(text_of(*segments), c.text);
        EXPECT_EQ(model.encoded, (std::vector<int>{0, 3000}));
        for (const auto& segment : *segments) {
            EXPECT_LT(segment.t0, segment.t1) << segment.text;
        }
    }
    ScriptedModel full(follow({{0,
                                {ts(0), id(" hello"), ts(50), ts(50), id(" world"), ts(50), ts(100),
                                 id(" hello"), ts(200), special().eot}}}));
    const auto segments = transcribe(full, 2000, greedy());
    ASSERT_TRUE(segments) << segments.error().message;
    EXPECT_EQ(text_of(*segments), " hello world hello") << "a full window keeps it";
}

TEST(WhisperTranscriber, SkipsAWindowWithoutSpeechWithoutFallingBack) {
    // Flat text logits: every token is unlikely, as in silence.
    ScriptedModel model([](int, const std::vector<Token>& generated) {
        if (generated.size() >= 3) {
            return next(special().eot);
        }
        std::vector<float> flat(kVocab, 0.0f);
        std::fill(flat.begin() + special().timestamp_begin, flat.end(), -30.0f);
        return flat;
    });
    model.sot_logits = logits({{special().no_speech, 10.0f}});
    auto params = greedy();
    params.no_speech_thold = 0.6f;
    const auto segments = transcribe(model, 3050, params);
    ASSERT_TRUE(segments);
    EXPECT_TRUE(segments->empty());
    EXPECT_EQ(model.encoded, (std::vector<int>{0})) << "the whole window is skipped";
    EXPECT_EQ(model.prompts.size(), 1u) << "no fallback for silence";
}

TEST(WhisperTranscriber, AWindowThatFailsAtTheLastTemperatureKeepsAllItsText) {
    ScriptedModel model([](int, const std::vector<Token>&) { return next(id(" hello")); });
    auto params = greedy();
    params.no_timestamps = true;
    params.temperature_inc = 0.0f;
    const auto segments = transcribe(model, 250, params);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 1u);
    std::string repeated;
    for (int i = 0; i < 46; ++i) {
        repeated += " hello";
    }
    EXPECT_EQ((*segments)[0].text, repeated) << "every token up to the window's limit";
}

// As the program asks for it.
TEST(WhisperTranscriber, AWindowThatFailsAtTheLastTemperatureSaysSoAtItsPlace) {
    // The first window repeats itself without end at every temperature; the second is heard.
    ScriptedModel model([](int seek, const std::vector<Token>& generated) {
        if (seek == 0) {
            return next(id(" hello"));
        }
        const std::vector<Token> heard{ts(0), id(" world"), ts(100)};
        return next(generated.size() < heard.size() ? heard[generated.size()] : special().eot);
    });
    auto params = greedy();
    params.mark_undecoded_windows = true;
    const auto segments = transcribe(model, 3250, params);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 2u);
    EXPECT_EQ((*segments)[0].text, " The recording could not be transcribed from 0:00 to 0:30.");
    EXPECT_EQ(times((*segments)[0]), times(0, 3000));
    EXPECT_EQ((*segments)[1].text, " world");
    EXPECT_EQ(times((*segments)[1]), times(3000, 3200));
    EXPECT_EQ(model.prompts.back().front(), special().sot)
        << "the next window is not prompted with the failed text";
}

struct GivenUpCase {
    const char* name;
    float speech_level;  // of the window's first second; the rest of it is at -1
    bool marked;
};

class WhisperGivenUp : public ::testing::TestWithParam<GivenUpCase> {};

// Unlikely text at every temperature; Whisper calls the window silent once the fallback drops
// the earlier text from the prompt (at 0.6). A window that sounds is marked, a quiet one skipped.
TEST_P(WhisperGivenUp, AFallbackThatEndsInSilenceMarksTheWindowOnlyWhenItSounds) {
    ScriptedModel model([](int, const std::vector<Token>& generated) {
        std::vector<float> flat(kVocab, 0.0f);
        if (generated.size() >= 2) {
            flat[static_cast<std::size_t>(ts(100))] = 30.0f;
        }
        return flat;
    });
    model.unprompted_sot_logits = logits({{special().no_speech, 10.0f}});
    model.levels.assign(250, -1.0f);
    std::fill_n(model.levels.begin(), 100, GetParam().speech_level);
    auto params = greedy();
    params.initial_prompt = " hello";
    params.mark_undecoded_windows = true;
    const auto segments = transcribe(model, 250, params);
    ASSERT_TRUE(segments);
    EXPECT_EQ(model.prompts.size(), 4u) << "up to 0.6, the first temperature without it";
    if (GetParam().marked) {
        ASSERT_EQ(segments->size(), 1u);
        EXPECT_EQ((*segments)[0].text,
                  " The recording could not be transcribed from 0:00 to 0:02.");
    } else {
        EXPECT_TRUE(segments->empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WhisperGivenUp,
                         ::testing::Values(GivenUpCase{"speech", 0.0f, true},
                                           GivenUpCase{"room_tone", -1.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SparseCase {
    const char* name;
    std::map<int, std::vector<Token>> by_seek;
    int pause_from;  // a third of a second of quiet inside the speech there, or none when -1
    std::vector<std::pair<int64_t, int64_t>> times;
    std::string text;
};

class WhisperSparseSegment : public ::testing::TestWithParam<SparseCase> {};

// Speech over the first 14 s; a segment of one word over 13 of them went past a sentence.
TEST_P(WhisperSparseSegment, IsDecodedAgainFromWhereItsWordsStop) {
    const auto& c = GetParam();
    ScriptedModel model(follow(c.by_seek));
    model.levels.assign(3000, -1.0f);
    std::fill_n(model.levels.begin(), 1400, 0.0f);
    if (c.pause_from >= 0) {
        std::fill_n(model.levels.begin() + c.pause_from, 40, -1.0f);
    }
    auto params = greedy();
    params.redecode_sparse_segments = true;
    const auto segments = transcribe(model, 3000, params);
    ASSERT_TRUE(segments);
    std::vector<std::pair<int64_t, int64_t>> got;
    for (const auto& segment : *segments) {
        got.push_back(times(segment));
    }
    EXPECT_EQ(got, c.times);
    EXPECT_EQ(text_of(*segments), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhisperSparseSegment,
    ::testing::Values(
        // After a segment of its own: decoded again from the sparse one's start, without it.
        SparseCase{"after_others",
                   {{0, {ts(0), id(" hello"), ts(50), ts(50), id(" world"), ts(700)}},
                    {100, {ts(0), id(" the"), id(" test"), ts(100)}}},
                   -1,
                   {times(0, 100), times(100, 300)},
                   " hello the test"},
        // A few words over far more speech: the decoder's closing timestamp at the end of the
        // recording took in the last sentence, unheard.
        SparseCase{"few_words_over_much_speech",
                   {{0,
                     {ts(0), id(" hello"), ts(25), ts(25), id(" world"), id(" the"), id(" test"),
                      id(" Wim"), ts(450)}},
                    {50, {ts(0), id(" the"), id(" test"), ts(100)}}},
                   -1,
                   {times(0, 50), times(50, 250)},
                   " hello the test"},
        // A sentence's words over more than twice the speech they take: the closing timestamp
        // took in the next sentence (nine words over 7.3 s of loud speech lost one so).
        SparseCase{"a_sentence_over_two",
                   {{0,
                     {ts(0), id(" hello"), ts(25), ts(25), id(" world"), id(" the"), id(" test"),
                      id(" the"), id(" test"), id(" the"), id(" test"), id(" the"), id(" test"),
                      id(" Wim"), ts(450)}},
                    {50, {ts(0), id(" the"), id(" test"), ts(100)}}},
                   -1,
                   {times(0, 50), times(50, 250)},
                   " hello the test"},
        // Opening the window: its word kept up to the first pause, decoded again from there.
        SparseCase{
            "opening_the_window",
            {{0, {ts(0), id(" hello"), ts(700)}}, {300, {ts(0), id(" the"), id(" test"), ts(100)}}},
            300,
            {times(0, 300), times(300, 500)},
            " hello the test"},
        // Opening the window without a pause in it: kept, as nothing would move the window on.
        SparseCase{"without_a_pause",
                   {{0, {ts(0), id(" hello"), ts(700)}}},
                   -1,
                   {times(0, 1400)},
                   " hello"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SpeechFitCase {
    const char* name;
    std::vector<std::pair<int, int>> speech;  // frames that sound, [from, to)
    std::vector<std::pair<int64_t, int64_t>> times;
    std::vector<std::string> texts;
};

class WhisperSpeechFit : public ::testing::TestWithParam<SpeechFitCase> {};

// One segment whose timestamps span 20 s of a 30 s recording: its times keep to where it sounds
// (with a fifth of a second around), and a silence of more than 2 s inside parts it, its words
// shared out by the sound on each side.
TEST_P(WhisperSpeechFit, ASegmentKeepsToItsSpeech) {
    const auto& c = GetParam();
    ScriptedModel model(
        follow({{0, {ts(0), id(" hello"), id(" world"), id(" the"), id(" test"), ts(1000)}}}));
    model.levels.assign(3000, -1.0f);
    for (const auto& [from, to] : c.speech) {
        std::fill(model.levels.begin() + from, model.levels.begin() + to, 0.0f);
    }
    auto params = greedy();
    params.fit_segments_to_speech = true;
    const auto segments = transcribe(model, 3000, params);
    ASSERT_TRUE(segments);
    std::vector<std::pair<int64_t, int64_t>> got;
    std::vector<std::string> texts;
    for (const auto& segment : *segments) {
        got.push_back(times(segment));
        texts.push_back(segment.text);
    }
    EXPECT_EQ(got, c.times);
    EXPECT_EQ(texts, c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhisperSpeechFit,
    ::testing::Values(
        SpeechFitCase{
            "silence_before", {{1700, 2000}}, {times(1680, 2000)}, {" hello world the test"}},
        SpeechFitCase{"silence_after", {{0, 300}}, {times(0, 320)}, {" hello world the test"}},
        SpeechFitCase{"silence_inside",
                      {{0, 300}, {1700, 2000}},
                      {times(0, 320), times(1680, 2000)},
                      {" hello world", " the test"}},
        SpeechFitCase{"more_sound_more_words",
                      {{0, 450}, {1850, 2000}},
                      {times(0, 470), times(1830, 2000)},
                      {" hello world the", " test"}},
        // A pause of 1.5 s is a breath between sentences of one line.
        SpeechFitCase{
            "short_pause_kept", {{0, 300}, {450, 800}}, {times(0, 820)}, {" hello world the test"}},
        SpeechFitCase{"nothing_sounds", {}, {times(0, 2000)}, {" hello world the test"}},
        // A tenth of a second of sound long after the words is no words of its own.
        SpeechFitCase{
            "a_click_after", {{0, 300}, {1980, 1990}}, {times(0, 320)}, {" hello world the test"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct WindowStartCase {
    const char* name;
    std::vector<std::pair<int, int>> speech;  // frames that sound, [from, to)
    int parted_at;  // where the first window's text parts " hello" from " world", or 0
    int closed_at;  // the first window's last timestamp, in frames
    bool asked;
    int next;  // where the second window starts
    std::string text;
};

class WhisperWindowStart : public ::testing::TestWithParam<WindowStartCase> {};

// A first window whose text stops at a timestamp that the next window starts from; "Scrooge
// signed it." was lost after a timestamp 0.24 s into "Scrooge", 0.6 s after a pause, and "do for
// your country" after one in speech that went on.
TEST_P(WhisperWindowStart, StartsBeforeTheSpeechTheLastTimestampCut) {
    const auto& c = GetParam();
    std::vector<Token> first{ts(0), id(" hello")};
    if (c.parted_at > 0) {
        first.insert(first.end(), {ts(c.parted_at / 2), ts(c.parted_at / 2)});
    }
    first.insert(first.end(), {id(" world"), ts(c.closed_at / 2), ts(c.closed_at / 2)});
    ScriptedModel model([&](int seek, const std::vector<Token>& generated) {
        const std::vector<Token> tokens =
            seek == 0 ? first : std::vector<Token>{ts(0), id(" the"), id(" test"), ts(150)};
        return next(generated.size() < tokens.size() ? tokens[generated.size()] : special().eot);
    });
    model.levels.assign(900, -1.0f);
    for (const auto& [from, to] : c.speech) {
        std::fill(model.levels.begin() + from, model.levels.begin() + to, 0.0f);
    }
    auto params = greedy();
    params.start_windows_in_pauses = c.asked;
    const auto segments = transcribe(model, 900, params);
    ASSERT_TRUE(segments) << segments.error().message;
    EXPECT_EQ(model.encoded, (std::vector<int>{0, c.next}));
    ASSERT_GE(segments->size(), 2u);
    EXPECT_EQ(times((*segments)[segments->size() - 2]).second, c.next);
    EXPECT_EQ(times(segments->back()), times(c.next, c.next + 300));
    EXPECT_EQ(text_of(*segments), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhisperWindowStart,
    ::testing::Values(
        // 0.2 s into the word after a 0.6 s pause: from 0.2 s before the word instead.
        WindowStartCase{"inside_the_word_after_a_pause",
                        {{0, 200}, {260, 600}},
                        0,
                        280,
                        true,
                        240,
                        " hello world the test"},
        WindowStartCase{
            "not_asked", {{0, 200}, {260, 600}}, 0, 280, false, 280, " hello world the test"},
        // In speech that goes on: the last segment is heard again, from its start.
        WindowStartCase{
            "in_speech_that_goes_on", {{0, 600}}, 100, 280, true, 100, " hello the test"},
        // The window's only segment is kept: nothing else would move the window on.
        WindowStartCase{"in_speech_in_the_only_segment",
                        {{0, 600}},
                        0,
                        280,
                        true,
                        280,
                        " hello world the test"},
        WindowStartCase{
            "in_the_pause", {{0, 200}, {260, 600}}, 0, 230, true, 230, " hello world the test"},
        // A timestamp at the end of the speech cuts no word.
        WindowStartCase{"at_the_end_of_the_speech",
                        {{0, 200}, {260, 400}},
                        100,
                        400,
                        true,
                        400,
                        " hello world the test"}),
    [](const auto& info) { return std::string(info.param.name); });

// With earlier text, the second window's prompt holds the first window's words; without, only
// the initial prompt, window after window.
TEST(WhisperTranscriber, EarlierTextPromptsTheNextWindowOnlyWhenAsked) {
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier);
        ScriptedModel model(
            follow({{0, {ts(0), id(" hello"), ts(100)}}, {3000, {ts(0), id(" world"), ts(100)}}}));
        auto params = greedy();
        params.initial_prompt = " the";
        params.condition_on_previous_text = earlier;
        ASSERT_TRUE(transcribe(model, 6100, params));
        ASSERT_EQ(model.prompts.size(), 2u);
        const std::vector<Token> heard_before{special().prev, id(" the"), ts(0), id(" hello"),
                                              ts(100)};
        const std::vector<Token> initial_only{special().prev, id(" the")};
        const auto& second = model.prompts[1];
        EXPECT_EQ(std::vector<Token>(second.begin(), second.end() - 3),
                  earlier ? heard_before : initial_only);
    }
}

struct FallbackCase {
    const char* name;
    ScriptedModel::Script script;
    std::size_t attempts;  // temperatures tried: 0.0, 0.2, ..., 1.0 at most
};

class WhisperFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(WhisperFallback, TriesHigherTemperaturesWhileTheResultIsBad) {
    ScriptedModel model(GetParam().script);
    auto params = greedy();
    params.best_of = 2;
    ASSERT_TRUE(transcribe(model, 250, params));
    EXPECT_EQ(model.prompts.size(), GetParam().attempts);
    // Above 0.5 the previous text is not given (there is none in one window either way).
    EXPECT_EQ(model.prompts.back().front(), special().sot);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhisperFallback,
    ::testing::Values(FallbackCase{"confident", follow({{0, {ts(0), id(" hello"), ts(100)}}}), 1},
                      FallbackCase{"unlikely_tokens",
                                   [](int, const std::vector<Token>& generated) {
                                       std::vector<float> flat(kVocab, 0.0f);
                                       if (generated.size() >= 2) {
                                           flat[static_cast<std::size_t>(ts(100))] = 30.0f;
                                       }
                                       return flat;
                                   },
                                   6},
                      FallbackCase{
                          "repeats_without_end",
                          [](int, const std::vector<Token>&) { return next(id(" hello")); }, 6},
                      FallbackCase{"repetitive_text",
                                   [](int, const std::vector<Token>& generated) {
                                       if (generated.size() <= 40) {
                                           return next(generated.empty() ? ts(0) : id(" hello"));
                                       }
                                       return next(generated.size() == 41 ? ts(200)
                                                                          : special().eot);
                                   },
                                   6}),
    [](const auto& info) { return std::string(info.param.name); });

// " a" is likelier than " the" at first, but " the" leads to a far likelier continuation.
std::vector<float> garden_path(int, const std::vector<Token>& generated) {
    if (generated.empty()) {
        return logits({{id(" a"), std::log(0.5f)},
                       {id(" the"), std::log(0.4f)},
                       {id(" of"), std::log(0.1f)}});
    }
    if (generated.size() == 1) {
        if (generated[0] == id(" the")) {
            return logits({{id(" test"), 8.0f}});
        }
        return logits({{id(" is"), 0.1f},
                       {id(" it"), 0.0f},
                       {id(" in"), 0.0f},
                       {id(" on"), 0.0f},
                       {id(" as"), 0.0f}});
    }
    return next(special().eot);
}

TEST(WhisperTranscriber, BeamSearchFindsTheLikelierSequenceThatGreedyMisses) {
    ScriptedModel greedy_model(garden_path);
    const auto greedy_segments = transcribe(greedy_model, 300, greedy());
    ASSERT_TRUE(greedy_segments);
    ASSERT_EQ(greedy_segments->size(), 1u);
    EXPECT_EQ((*greedy_segments)[0].text, " a is");

    ScriptedModel beam_model(garden_path);
    auto params = default_full_params(SamplingStrategy::BeamSearch);
    params.beam_size = 3;
    params.language = "en";
    const auto beam_segments = transcribe(beam_model, 300, params);
    ASSERT_TRUE(beam_segments);
    ASSERT_EQ(beam_segments->size(), 1u);
    EXPECT_EQ((*beam_segments)[0].text, " the test");
}

TEST(WhisperTranscriber, DetectsTheLanguageFromTheFirstWindowWhenNoneIsGiven) {
    ScriptedModel model(follow({{0, {ts(0), id(" hello"), ts(100)}}}));
    model.language_logits =
        logits({{vocab().language_token(2), 5.0f}, {vocab().language_token(0), 4.0f}});
    std::vector<float> probabilities;
    const auto detected = detect_language(model, &probabilities);
    ASSERT_TRUE(detected);
    EXPECT_EQ(*detected, 2) << "de";
    EXPECT_NEAR(probabilities[2],
                std::exp(5.0) / (std::exp(5.0) + std::exp(4.0) + 97 * std::exp(-20.0)), 1e-4);

    ScriptedModel transcribed(follow({{0, {ts(0), id(" hello"), ts(100)}}}));
    transcribed.language_logits = model.language_logits;
    auto params = greedy();
    params.language = std::nullopt;
    ASSERT_TRUE(transcribe(transcribed, 250, params));
    EXPECT_EQ(transcribed.encoded, (std::vector<int>{0})) << "the first window is encoded once";
    EXPECT_EQ(transcribed.prompts.back(),
              (std::vector<Token>{special().sot, vocab().language_token(2), special().transcribe}));
}

TEST(WhisperTranscriber, UsesTheUnsureLanguageWhereTheDetectedOneIsTooUnlikely) {
    struct Case {
        const char* name;
        float german_logit;  // English's is 4, the other languages' far below
        std::optional<std::string> unsure;
        float least;
        int language;
    };
    const std::vector<Case> cases = {
        {"likely enough", 5.0f, "fr", 0.5f, 2},           // p(de) = 0.73
        {"too unlikely", 5.0f, "fr", 0.9f, 6},            // the unsure language, fr
        {"a near tie", 4.1f, "fr", 0.55f, 6},             // p(de) = 0.52
        {"no unsure language given", 5.0f, {}, 0.9f, 2},  // the detected one, as before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModel model(follow({{0, {ts(0), id(" hello"), ts(100)}}}));
        model.language_logits = logits(
            {{vocab().language_token(2), c.german_logit}, {vocab().language_token(0), 4.0f}});
        auto params = greedy();
        params.language = std::nullopt;
        params.unsure_language = c.unsure;
        params.least_language_probability = c.least;
        ASSERT_TRUE(transcribe(model, 250, params));
        EXPECT_EQ(model.prompts.back(),
                  (std::vector<Token>{special().sot, vocab().language_token(c.language),
                                      special().transcribe}));
    }
    ScriptedModel model(follow({{0, {ts(0)}}}));
    auto params = greedy();
    params.language = std::nullopt;
    params.unsure_language = "xx";
    params.least_language_probability = 1.0f;
    const auto refused = transcribe(model, 250, params);
    ASSERT_FALSE(refused) << "an unsure language the model does not know is refused";
    EXPECT_EQ(refused.error().code, kErrorLanguage);
}

// A sentence whose language is detected unsurely, heard in the unsure language first: where that
// gives no words, or far fewer than the language detected, the detected language's text is used.
TEST(WhisperTranscriber, AnUnsureLanguageThatHearsNothingGivesWayToTheDetectedOne) {
    struct Case {
        const char* name;
        std::vector<Token> in_french;  // what the unsure language hears
        std::string text;
    };
    const std::vector<Case> cases = {
        {"nothing", {ts(0), ts(100)}, " hello world the test"},
        {"far fewer words", {ts(0), id(" the"), ts(100)}, " hello world the test"},
        {"as many words", {ts(0), id(" the"), id(" test"), ts(100)}, " the test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedModel* self = nullptr;
        ScriptedModel model([&](int, const std::vector<Token>& generated) {
            const bool german = self->prompts.back()[1] == vocab().language_token(2);
            const std::vector<Token> heard =
                german ? std::vector<Token>{ts(0),      id(" hello"), id(" world"),
                                            id(" the"), id(" test"),  ts(100)}
                       : c.in_french;
            return next(generated.size() < heard.size() ? heard[generated.size()] : special().eot);
        });
        self = &model;
        model.language_logits =
            logits({{vocab().language_token(2), 4.1f}, {vocab().language_token(0), 4.0f}});
        model.levels = speech_levels(250, {{20, 200}});
        auto params = greedy();
        params.language = std::nullopt;
        params.unsure_language = "fr";
        params.least_language_probability = 0.55f;
        const auto segments = transcribe(model, 250, params);
        ASSERT_TRUE(segments);
        EXPECT_EQ(text_of(*segments), c.text);
    }
}

TEST(WhisperTranscriber, PromptsWithTheInitialPromptAndTheTranslateTask) {
    ScriptedModel model(follow({{0, {ts(0), id(" hello"), ts(100)}}}));
    auto params = greedy();
    params.initial_prompt = " hello world";
    params.translate = true;
    params.language = "fr";
    ASSERT_TRUE(transcribe(model, 250, params));
    EXPECT_EQ(model.prompts.front(),
              (std::vector<Token>{special().prev, id(" hello"), id(" world"), special().sot,
                                  vocab().language_token(6), special().translate}));
}

TEST(WhisperTranscriber, RefusesALanguageCodeItDoesNotKnow) {
    ScriptedModel model(follow({{0, {ts(0)}}}));
    auto params = greedy();
    params.language = "zh-Hans";
    const auto segments = transcribe(model, 500, params);
    ASSERT_FALSE(segments);
    EXPECT_EQ(segments.error().code, kErrorLanguage);
    EXPECT_NE(segments.error().message.find("'zh-Hans'"), std::string::npos);
}

TEST(WhisperTranscriber, SpecialTokensShowInTheTextOnlyWhenAsked) {
    ScriptedModel model(follow({{0, {ts(0), id(" hello"), ts(100)}}}));
    auto params = greedy();
    params.print_special = true;
    const auto segments = transcribe(model, 250, params);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_EQ((*segments)[0].text, "[_BEG_] hello[_TT_100]");
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
