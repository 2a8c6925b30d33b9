/*
 * Checks greedy CTC decoding on small hand-made score tables. Each table is laid out as [batch,
 * time, classes] and passed as a view, with one valid length per batch item and the blank's class.
 * The decoder takes the best class of each frame, merges repeats, drops blanks and reports each id
 * with the frame it began on. Shapes or lengths that do not agree must come back as errors with an
 * exact text.
 */
#include "stt/engines/ctc_decode.h"

#include <gtest/gtest.h>

namespace wim_dax::stt::engines {
namespace {

// Scores [1, frames, classes] whose best class per frame is `best` (score 1, others 0).
std::vector<float> one_best_per_frame(const std::vector<int>& best, int classes) {
    std::vector<float> scores(best.size() * classes, 0.0f);
    for (std::size_t t = 0; t < best.size(); ++t) {
        // Row-major layout: frame t starts at t * classes. With 3 classes, best class 2 in frame 4
        // sets element 14.
        scores[t * classes + best[t]] = 1.0f;
    }
    return scores;
}

TEST(CtcDecode, RepeatsMergeUnlessABlankSeparatesThem) {
    constexpr int kBlank = 0, kA = 1, kB = 2;
    // Frames 0 and 1 merge into one A, the blank at 2 ends that run, so frame 3 starts a second A;
    // frames 4 and 5 merge into one B.
    const auto scores = one_best_per_frame({kA, kA, kBlank, kA, kB, kB}, 3);
    const TensorView<float> view{{1, 6, 3}, scores};
    const std::int64_t length = 6;
    const auto decoded = ctc_greedy_decode(view, std::span(&length, 1), kBlank);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ((*decoded)[0].ids, (std::vector<std::int64_t>{kA, kA, kB}));
    // An id carries the first frame of its run, so the merged frames 1 and 5 do not appear.
    EXPECT_EQ((*decoded)[0].frames, (std::vector<std::int32_t>{0, 3, 4}));
}

TEST(CtcDecode, TiesGoToTheLowestClassAndFramesPastTheValidLengthAreIgnored) {
    // Frame 0 ties classes 1 and 2; frame 1 is all minus infinity; frame 2 is past the length.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> scores{0, 5, 5, -inf, -inf, -inf, 0, 0, 9};
    const TensorView<float> view{{1, 3, 3}, scores};
    const std::int64_t length = 2;
    // The blank is class 2 here, so a tie won by the higher class would drop the first id. Frame 1
    // still yields class 0 although no score beats minus infinity.
    const auto decoded = ctc_greedy_decode(view, std::span(&length, 1), 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0].ids, (std::vector<std::int64_t>{1, 0}));
}

TEST(CtcDecode, ScoresThatDoNotFitAreInferenceErrors) {
    // Six zeros fill both [1, 2, 3] and [2, 3], so those cases fail on shape or length, not on
    // missing data.
    const std::vector<float> scores(6, 0.0f);
    const struct {
        const char* name;
        std::vector<std::int64_t> shape;
        std::vector<std::int64_t> lengths;
        const char* error;
    } cases[] = {
        {"length past the frames",
         {1, 2, 3},
         {3},
         "inference error: CTC valid length 3 does not fit the 2 frames of the scores"},
        {"negative length",
         {1, 2, 3},
         {-1},
         "inference error: CTC valid length -1 does not fit the 2 frames of the scores"},
        {"two dimensions",
         {2, 3},
         {2},
         "inference error: CTC scores have the shape [2, 3], not [batch, time, classes]"},
        {"no classes",
         {1, 6, 0},
         {1},
         "inference error: CTC scores have the shape [1, 6, 0], not [batch, time, classes]"},
        {"empty batch",
         {0, 2, 3},
         {2},
         "inference error: CTC scores hold 0 batch items but 1 valid lengths were given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A shape with a zero dimension holds no elements, so its view gets an empty span to
        // match.
        const TensorView<float> view{c.shape, c.shape[0] == 0 || c.shape.back() == 0
                                                  ? std::span<const float>()
                                                  : std::span<const float>(scores)};
        const auto decoded = ctc_greedy_decode(view, c.lengths, 0);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().message(), c.error);
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines
