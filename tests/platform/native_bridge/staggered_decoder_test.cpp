// The staggered decoder pair on jfk.wav wherever its frames fall: cut a few samples from its
// start, as a recording through the sound server starts at any offset, and it is heard about as
// well as the best single decoder does, where a single decoder's words swing widely.

#include "platform/native_bridge/staggered_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "cli/regression/regression_metrics.h"
#include "pcm16_file.h"
#include "platform/native_bridge/speech_model.h"
#include "support/build_paths.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

constexpr const char* kJfkWords =
    "and so my fellow americans ask not what your country can do for you ask what you can do "
    "for your country";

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

// Cuts after which a single decoder mishears much of the sentence (one of them at 0.82), while
// the same decoder gets 0.32 with the cut half a frame longer.
constexpr std::size_t kCuts[] = {20, 30, 70};
constexpr float kJfkFileFigure = 0.32f;

TEST_F(StaggeredDecoderTest, JfkIsHeardWellWhereverItsFramesFall) {
    auto single = PocketsphinxDecoder::open(*model_);
    ASSERT_TRUE(single) << single.error();
    auto pair = StaggeredDecoder::open(*model_);
    ASSERT_TRUE(pair) << pair.error();
    float single_worst = 0.0f;
    for (const std::size_t cut : kCuts) {
        SCOPED_TRACE(fmt::format("{} samples cut", cut));
        const std::span<const float> samples = std::span(jfk_).subspan(cut);
        const auto one = single->decode(samples);
        ASSERT_TRUE(one) << one.error();
        single_worst =
            std::max(single_worst, cli::regression::word_error_rate(kJfkWords, one->text));

        const auto two = (*pair)->decode(samples);
        ASSERT_TRUE(two) << two.error();
        EXPECT_LE(cli::regression::word_error_rate(kJfkWords, two->text), kJfkFileFigure)
            << two->text;
        ASSERT_FALSE(two->phrases.empty());
        EXPECT_LE(two->phrases.back().end_ms, samples.size() / 16) << "times within the audio";
    }
    EXPECT_GT(single_worst, 0.5f) << "a single decoder heard every cut well: nothing shown";
}

// Piece by piece, as a dictation is decoded while it is spoken, the pair hears what it hears in
// one go, and a pair that has finished takes the next recording from its start.
TEST_F(StaggeredDecoderTest, PiecesAndOneGoAgreeAndRecordingsStartAfresh) {
    auto pair = StaggeredDecoder::open(*model_);
    ASSERT_TRUE(pair) << pair.error();
    StaggeredDecoder& decoder = **pair;
    const std::span<const float> samples = std::span(jfk_).subspan(kCuts[0]);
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
    EXPECT_EQ(pieces->score, whole->score);

    // A piece shorter than the half frame the second decoder leaves out, then the rest.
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
