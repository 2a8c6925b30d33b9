// Linear resampling to 16 kHz: lengths, interpolated values and the inputs that come back as
// they are.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "file_transcription/resample.h"

namespace wim_dax::file_transcription {
namespace {

// Feeds short inputs with known answers to resample_to_16k and compares lengths and interpolated
// values; a second test sends ten minutes of audio through it and prints the time taken.
TEST(ResampleTo16k, LengthsAndValuesFollowTheInterpolation) {
    const float a = 0.2f, b = -0.6f, c = 1.0f;
    struct Case {
        const char* name;
        std::vector<float> input;
        std::uint32_t rate;
        std::vector<float> expected;  // empty: only the length is checked
        std::size_t length;
    };
    // Output sample i is read at input position i * rate / 16000. At 8000 the positions are 0,
    // 0.5, 1, 1.5, 2 and 2.5; the halves are means of two neighbours, and 2.5 lies past the last
    // sample, so c is repeated. A non-empty input gives at least one sample, even where 1 * 16000
    // / 44100 is below one. At rate 1 the plain ratio would ask for 16,000,000 samples, and the
    // cap keeps it to 4000.
    const Case cases[] = {
        {"three at 8000 doubles, the last repeated",
         {a, b, c},
         8000,
         {a, (a + b) / 2, b, (b + c) / 2, c, c},
         6},
        {"two at 48000 keep the first", {a, b}, 48000, {a}, 1},
        {"one sample at 8000 gives two copies", {b}, 8000, {b, b}, 2},
        {"one sample at 44100 gives one", {b}, 44100, {b}, 1},
        {"empty stays empty", {}, 44100, {}, 0},
        {"16000 is unchanged", {a, b, c}, 16000, {a, b, c}, 3},
        {"441 at 44100 gives 160", std::vector<float>(441, 0.5f), 44100, {}, 160},
        {"a rate below the readers' minimum grows no more than four times",
         std::vector<float>(1000, 0.5f),
         1,
         {},
         4000},
    };
    for (const auto& k : cases) {
        const auto out = resample_to_16k(k.input, k.rate);
        ASSERT_EQ(out.size(), k.length) << k.name;
        for (std::size_t i = 0; i < k.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(out[i], k.expected[i]) << k.name << " at " << i;
        }
    }
}

TEST(ResampleTo16k, TenMinutesAt44100IsQuick) {
    std::vector<float> input(44100 * 600);
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = std::sin(static_cast<float>(i) * 0.01f);
    }
    // The clock starts after the input is filled, so only the resampling is timed. The time is
    // printed and not asserted, so a slow machine cannot fail the test.
    const auto start = std::chrono::steady_clock::now();
    const auto out = resample_to_16k(input, 44100);
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out.size(), 16000u * 600);
    std::printf("[ResampleTo16k] 10 minutes at 44.1 kHz: %.1f ms\n", ms);
}

}  // namespace
}  // namespace wim_dax::file_transcription
