// The pocketsphinx decoder on a real recording: its phrases, the same words wherever the recording
// starts, a quiet voice, and a recording whose pauses a voice gate took out, decoded run by run
// in one go or piece by piece as it is made.

#include "platform/native_bridge/pocketsphinx_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/regression/regression_metrics.h"
#include "pcm16_file.h"
#include "platform/native_bridge/speech_model.h"
#include "support/build_paths.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

constexpr std::uint64_t kJfkMs = 11000;
constexpr const char* kJfkWords =
    "and so my fellow americans ask not what your country can do for you ask what you can do "
    "for your country";

class PocketsphinxDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = find_speech_model(speech_model_dir());
        if (!model_) {
            GTEST_SKIP() << "pocketsphinx's US English model is missing";
        }
        auto opened = PocketsphinxDecoder::open(*model_);
        ASSERT_TRUE(opened) << opened.error();
        decoder_.emplace(std::move(*opened));
        jfk_ = read_recording(WIM_DAX_JFK_RECORDING, home_.root() / "jfk.raw");
        ASSERT_EQ(jfk_.size(), kJfkMs * 16);
    }

    test::TempHome home_;
    std::optional<SpeechModel> model_;
    std::optional<PocketsphinxDecoder> decoder_;
    std::vector<float> jfk_;
};

TEST_F(PocketsphinxDecoderTest, JfkComesOutAsAFewPhrasesWithTheirTimesInTheAudio) {
    const auto heard = decoder_->decode(jfk_);
    ASSERT_TRUE(heard) << heard.error();
    const auto& phrases = heard->phrases;
    ASSERT_GE(phrases.size(), 2u) << "cut where the speaker pauses";
    EXPECT_LE(phrases.size(), 6u);
    std::string joined;
    std::uint64_t previous_end = 0;
    for (const auto& phrase : phrases) {
        SCOPED_TRACE(phrase.text);
        EXPECT_GE(std::ranges::count(phrase.text, ' '), 1) << "a phrase, not a word";
        EXPECT_LE(previous_end, phrase.start_ms);
        EXPECT_LT(phrase.start_ms, phrase.end_ms);
        EXPECT_LE(phrase.end_ms, kJfkMs);
        previous_end = phrase.end_ms;
        joined += (joined.empty() ? "" : " ") + phrase.text;
    }
    EXPECT_EQ(joined, heard->text);
}

// The recording as a voice gate hands it out: each phrase with 0.2 s of what was around it, the
// pauses between them gone.
struct Gated {
    std::vector<float> samples;
    std::vector<std::size_t> run_starts;
};

Gated without_pauses(const std::vector<float>& samples, const Recognition& heard) {
    constexpr std::uint64_t kAroundMs = 200;
    Gated gated;
    for (const auto& phrase : heard.phrases) {
        const auto from = (phrase.start_ms - std::min(phrase.start_ms, kAroundMs)) * 16;
        const auto to = std::min<std::size_t>(samples.size(), (phrase.end_ms + kAroundMs) * 16);
        if (!gated.samples.empty()) {
            gated.run_starts.push_back(gated.samples.size());
        }
        gated.samples.insert(gated.samples.end(), samples.begin() + from, samples.begin() + to);
    }
    return gated;
}

struct HeardWord {
    std::string text;
    std::uint64_t start_ms;
    std::uint64_t end_ms;
    bool operator==(const HeardWord&) const = default;
};

std::vector<HeardWord> words_of(const Recognition& heard) {
    std::vector<HeardWord> words;
    for (const auto& word : heard.words) {
        words.push_back({word.text, word.start_ms, word.end_ms});
    }
    return words;
}

// Where a recording starts moves where the decoder's frames fall in its speech, on which its
// words hang: jfk.wav with 20 samples cut was heard at 0.82, uncut at 0.32. The frames are placed
// from each onset of speech, so a few samples more or less, or a longer quiet before the speech,
// change the times alone.
TEST_F(PocketsphinxDecoderTest, TheWordsDoNotHangOnWhereTheRecordingStarts) {
    const auto uncut = decoder_->decode(jfk_);
    ASSERT_TRUE(uncut) << uncut.error();
    const auto from = [&](std::size_t cut) {
        return std::vector<float>(jfk_.begin() + cut, jfk_.end());
    };
    // jfk.wav's first quarter second is quiet, below any onset.
    std::vector<float> longer_quiet(jfk_.begin(), jfk_.begin() + 4000);
    longer_quiet.insert(longer_quiet.end(), jfk_.begin(), jfk_.end());
    struct Start {
        const char* what;
        std::vector<float> samples;
        double later_ms;  // than in the uncut recording
    };
    const Start starts[] = {{"1 sample cut", from(1), -1.0 / 16},
                            {"20 samples cut", from(20), -20.0 / 16},
                            {"70 samples cut", from(70), -70.0 / 16},
                            {"150 samples cut", from(150), -150.0 / 16},
                            {"a quarter second more of quiet", longer_quiet, 250.0}};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        const auto heard = decoder_->decode(start.samples);
        ASSERT_TRUE(heard) << heard.error();
        EXPECT_EQ(heard->text, uncut->text);
        ASSERT_EQ(heard->words.size(), uncut->words.size());
        for (std::size_t i = 0; i < heard->words.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(heard->words[i].start_ms),
                        static_cast<double>(uncut->words[i].start_ms) + start.later_ms, 1.0)
                << heard->words[i].text;
        }
    }
}

// Speech from the very first samples, handed over in pieces shorter than a frame, to a decoder
// that places its frames half a frame from the onset: no frame fits before the onset.
TEST_F(PocketsphinxDecoderTest, SpeechFromTheFirstSampleInSmallPiecesIsHeardAsInOneGo) {
    auto decoder = PocketsphinxDecoder::open(*model_, decoder_->frame_samples() / 2);
    ASSERT_TRUE(decoder) << decoder.error();
    // jfk.wav's first onset is at about 5218 samples.
    const std::span<const float> speech = std::span(jfk_).subspan(5200, 48000);
    const auto whole = decoder->decode(speech);
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_TRUE(decoder->begin());
    for (std::size_t at = 0; at < speech.size(); at += 30) {
        ASSERT_TRUE(
            decoder->push(speech.subspan(at, std::min<std::size_t>(30, speech.size() - at))));
    }
    const auto pieces = decoder->finish();
    ASSERT_TRUE(pieces) << pieces.error();
    EXPECT_FALSE(pieces->text.empty());
    EXPECT_EQ(words_of(*pieces), words_of(*whole));
}

// A voice that never reaches the onset level is heard all the same, and while it speaks: its
// utterances do not wait for an onset to the end of the recording.
TEST_F(PocketsphinxDecoderTest, AQuietVoiceIsHeardWhileItSpeaks) {
    std::vector<float> quiet(jfk_);
    std::ranges::for_each(quiet, [](float& sample) { sample /= 25; });
    ASSERT_TRUE(decoder_->begin());
    for (std::size_t at = 0; at < quiet.size(); at += 320) {
        ASSERT_TRUE(decoder_->push(std::span(quiet).subspan(at, 320)));
    }
    EXPECT_FALSE(decoder_->text_so_far().empty()) << "nothing heard before the end";
    const auto heard = decoder_->finish();
    ASSERT_TRUE(heard) << heard.error();
    EXPECT_LE(cli::regression::word_error_rate(kJfkWords, heard->text), 0.6f) << heard->text;
}

TEST_F(PocketsphinxDecoderTest, RunsOfARecordingWithoutItsPausesAreHeardAsTheFileIs) {
    const auto file = decoder_->decode(jfk_);
    ASSERT_TRUE(file) << file.error();
    const Gated gated = without_pauses(jfk_, *file);
    ASSERT_EQ(gated.run_starts.size() + 1, file->phrases.size());

    const auto joined = decoder_->decode(gated.samples);
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_LT(joined->phrases.size(), file->phrases.size())
        << "without its runs the decoder misses a pause";

    // Not word for word: the runs start at other places in the pauses than the utterances of
    // the file, so a breath in a pause can be the onset the frames are placed from.
    const auto by_runs = decoder_->decode(gated.samples, gated.run_starts);
    ASSERT_TRUE(by_runs) << by_runs.error();
    EXPECT_LE(cli::regression::word_error_rate(kJfkWords, by_runs->text),
              cli::regression::word_error_rate(kJfkWords, file->text) + 0.05f)
        << by_runs->text << " | " << file->text;
    EXPECT_EQ(by_runs->phrases.size(), file->phrases.size());

    // As it is made: pieces of odd sizes, each run ended as the gate ends it.
    ASSERT_TRUE(decoder_->begin());
    const std::span<const float> all(gated.samples);
    std::size_t at = 0;
    for (const std::size_t end : [&] {
             auto ends = gated.run_starts;
             ends.push_back(all.size());
             return ends;
         }()) {
        for (; at < end; at = std::min(end, at + 777)) {
            ASSERT_TRUE(decoder_->push(all.subspan(at, std::min<std::size_t>(777, end - at))));
        }
        if (end < all.size()) {
            ASSERT_TRUE(decoder_->end_run());
        }
    }
    const auto pieces = decoder_->finish();
    ASSERT_TRUE(pieces) << pieces.error();
    EXPECT_EQ(words_of(*pieces), words_of(*by_runs));
    EXPECT_EQ(pieces->text, by_runs->text);
}

// Decoders load while others decode, as the staggered decoders and a file transcription beside a
// dictation do: each hears what it hears alone.
TEST_F(PocketsphinxDecoderTest, DecodersLoadAndDecodeOnSeveralThreadsAtOnce) {
    const std::span<const float> opening = std::span(jfk_).first(4 * 16000);
    const auto alone = decoder_->decode(opening);
    ASSERT_TRUE(alone) << alone.error();
    std::vector<std::string> heard(4);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            threads.emplace_back([&, i] {
                for (int round = 0; round < 2; ++round) {
                    auto decoder = PocketsphinxDecoder::open(*model_);
                    auto recognition = decoder ? decoder->decode(opening)
                                               : std::expected<Recognition, std::string>(
                                                     std::unexpected(decoder.error()));
                    heard[i] = recognition ? recognition->text : recognition.error();
                }
            });
        }
    }
    for (const std::string& text : heard) {
        EXPECT_EQ(text, alone->text);
    }
}

// The library would print its settings and progress on the program's standard error.
TEST_F(PocketsphinxDecoderTest, LoadingAndDecodingWriteNothingOnStandardError) {
    testing::internal::CaptureStderr();
    {
        auto decoder = PocketsphinxDecoder::open(*model_);
        if (decoder) {
            (void)decoder->decode(std::span(jfk_).first(2 * 16000));
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PocketsphinxDecoderTest, PiecesOutsideARecordingAreRefused) {
    for (const bool begun_and_finished : {false, true}) {
        if (begun_and_finished) {
            ASSERT_TRUE(decoder_->begin());
            ASSERT_TRUE(decoder_->finish());
        }
        const auto pushed = decoder_->push(std::span(jfk_).first(320));
        ASSERT_FALSE(pushed);
        EXPECT_EQ(pushed.error(), "The speech recogniser was given audio outside a recording.");
        EXPECT_FALSE(decoder_->end_run());
        EXPECT_FALSE(decoder_->finish());
    }
    EXPECT_TRUE(decoder_->decode(std::span(jfk_).first(16000)))
        << "a refused piece leaves the decoder usable";
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
