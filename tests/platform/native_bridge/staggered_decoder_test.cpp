// The staggered decoder pair: the words of the better-scoring of its two decoders, the same
// piece by piece as in one go.

#include "platform/native_bridge/staggered_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pcm16_file.h"
#include "platform/native_bridge/speech_model.h"
#include "support/build_paths.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

class StaggeredDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = find_speech_model(speech_model_dir());
        if (!model_) {
            GTEST_SKIP() << "pocketsphinx's US English model is missing";
        }
        jfk_ = read_recording(WIM_DAX_JFK_RECORDING, home_.root() / "jfk.raw");
        ASSERT_FALSE(jfk_.empty());
    }

    test::TempHome home_;
    std::optional<SpeechModel> model_;
    std::vector<float> jfk_;
};

// jfk.wav scores better with the first decoder's frames, this reading with the second's.
TEST_F(StaggeredDecoderTest, KeepsTheWordsOfTheBetterScoringDecoder) {
    auto pair = StaggeredDecoder::open(*model_);
    ASSERT_TRUE(pair) << pair.error();
    auto lead = PocketsphinxDecoder::open(*model_);
    ASSERT_TRUE(lead) << lead.error();
    auto behind = PocketsphinxDecoder::open(*model_, lead->frame_samples() / 2);
    ASSERT_TRUE(behind) << behind.error();
    const auto reading = read_recording(
        "/usr/share/pocketsphinx/test/data/librivox/"
        "sense_and_sensibility_01_austen_64kb-0930.wav",
        home_.root() / "reading.raw");
    ASSERT_FALSE(reading.empty());
    bool lead_kept = false;
    bool behind_kept = false;
    for (const std::span<const float> samples :
         {std::span<const float>(jfk_), std::span(reading)}) {
        const auto first = lead->decode(samples);
        ASSERT_TRUE(first) << first.error();
        const auto second = behind->decode(samples);
        ASSERT_TRUE(second) << second.error();
        const auto both = (*pair)->decode(samples);
        ASSERT_TRUE(both) << both.error();
        const Recognition& better = first->score >= second->score ? *first : *second;
        (&better == &*first ? lead_kept : behind_kept) = true;
        EXPECT_EQ(both->text, better.text);
        ASSERT_EQ(both->words.size(), better.words.size());
        EXPECT_EQ(both->words.back().end_ms, better.words.back().end_ms) << "its own times";
        EXPECT_LE(both->words.back().end_ms, samples.size() / 16) << "times within the audio";
    }
    EXPECT_TRUE(lead_kept && behind_kept) << "the recordings no longer show both choices";
}

// Piece by piece, as a dictation is decoded while it is spoken, the pair hears what it hears in
// one go, and a pair that has finished takes the next recording from its start.
TEST_F(StaggeredDecoderTest, PiecesAndOneGoAgreeAndRecordingsStartAfresh) {
    auto pair = StaggeredDecoder::open(*model_);
    ASSERT_TRUE(pair) << pair.error();
    StaggeredDecoder& decoder = **pair;
    const std::span<const float> samples(jfk_);
    const auto whole = decoder.decode(samples);
    ASSERT_TRUE(whole) << whole.error();

    ASSERT_TRUE(decoder.begin());
    for (std::size_t at = 0; at < samples.size(); at += 1601) {
        ASSERT_TRUE(
            decoder.push(samples.subspan(at, std::min<std::size_t>(1601, samples.size() - at))));
    }
    const auto pieces = decoder.finish();
    ASSERT_TRUE(pieces) << pieces.error();
    EXPECT_EQ(pieces->text, whole->text);
    EXPECT_EQ(pieces->words.back().end_ms, whole->words.back().end_ms);

    // A piece shorter than a frame, then the rest.
    ASSERT_TRUE(decoder.begin());
    ASSERT_TRUE(decoder.push(samples.first(30)));
    ASSERT_TRUE(decoder.push(samples.subspan(30)));
    const auto again = decoder.finish();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->text, whole->text);
}

TEST_F(StaggeredDecoderTest, PiecesOutsideARecordingAreRefusedWithTheSentence) {
    auto pair = StaggeredDecoder::open(*model_);
    ASSERT_TRUE(pair) << pair.error();
    const auto pushed = (*pair)->push(std::span(jfk_).first(1600));
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error(), "The speech recogniser was given audio outside a recording.");
    EXPECT_FALSE((*pair)->finish());
    EXPECT_TRUE((*pair)->decode(std::span(jfk_).first(16000))) << "and a recording after that";
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
