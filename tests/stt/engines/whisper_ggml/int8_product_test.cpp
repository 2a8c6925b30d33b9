// The 8-bit product: every form this processor runs gives the bits of the plain one, and all
// come near the product of the unrounded values, through the tiles and through a linear layer.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "stt/engines/cpu_math/int8_kernels.h"
#include "stt/engines/cpu_math/int8_product.h"
#include "stt/engines/cpu_math/linear.h"
#include "stt/engines/cpu_math/thread_pool.h"

namespace wim_dax::stt::engines::cpu_math::int8 {
namespace {

// Tests the 8-bit matrix product on seeded random matrices, so the inputs are the same in each
// run. forms_here lists the routines this processor can execute; the first test drives them by
// hand over panels and tiles, takes the generic form's output as the reference, holds it to an
// error bound against double precision and demands equal floats from the other forms. Later tests
// use the calls above the tiles: multiply with an output one float short, and LinearRunner over a
// thread pool. The last one narrows the processor mask and checks the thread count that follows.
std::vector<float> random_values(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) {
        x = normal(rng);
    }
    return v;
}

// One implementation's pair of routines: quantise_row writes a row in 8 bits and returns its
// scale, and tile multiplies such rows using those scales.
struct FormUnderTest {
    std::string name;
    void (*tile)(const Tile&);
    float (*quantise_row)(const float*, int64_t, int64_t, uint8_t*);
};

std::vector<FormUnderTest> forms_here() {
    // generic needs no processor check and has to stay first, because the test takes the first
    // form's output as the reference for the rest.
    std::vector<FormUnderTest> forms{{"generic", tile_generic, quantise_row_generic}};
    // Running a form the processor lacks would end in an illegal instruction, so it is listed only
    // once its features are confirmed.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        forms.push_back({"avx2", tile_avx2, quantise_row_avx2});
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vnni")) {
        forms.push_back({"avx512 vnni", tile_avx512_vnni, quantise_row_avx512});
    }
    return forms;
}

struct Case {
    // The product is m by n, and an entry is a sum over k terms.
    int64_t m, n, k;
    bool accumulate;
    bool bias;
};

// Rows of A of which the third is all zeros (a scale of 0); C starts at 0.5 everywhere.
struct Product {
    std::vector<float> a, w, bias, c;
};

Product product(const Case& c) {
    Product p{random_values(static_cast<std::size_t>(c.m * c.k), 1),
              random_values(static_cast<std::size_t>(c.n * c.k), 2),
              random_values(static_cast<std::size_t>(c.n), 3),
              std::vector<float>(static_cast<std::size_t>(c.m * c.n), 0.5f)};
    // A row without a largest magnitude to divide by exercises the rounding's zero case; products
    // of one or two rows go without it.
    if (c.m > 2) {
        std::fill_n(p.a.begin() + 2 * c.k, c.k, 0.0f);
    }
    return p;
}

// The product in double precision of the unrounded values. Rounding moves each value by up to
// half its row's step (the largest magnitude over 127), which moves a sum by about 0.3 times
// |a| step_w + |w| step_a: the bound is 2 times that, where a wrong weight or row would miss by
// about |a| |w| / sqrt(k).
void expect_near_unrounded(const Case& c, const Product& p, const std::vector<float>& ours,
                           const std::string& what) {
    const auto row = [&](const std::vector<float>& v, int64_t i) {
        double norm = 0.0, largest = 0.0;
        for (int64_t t = 0; t < c.k; ++t) {
            norm += v[i * c.k + t] * v[i * c.k + t];
            largest = std::max(largest, std::abs(static_cast<double>(v[i * c.k + t])));
        }
        // For a zero row both numbers are 0 and the bound below shrinks to 1e-5, so such a row
        // must give just the bias and, when accumulating, the earlier 0.5.
        return std::pair{std::sqrt(norm), largest / 127.0};
    };
    for (int64_t i = 0; i < c.m; ++i) {
        const auto [a_norm, a_step] = row(p.a, i);
        for (int64_t j = 0; j < c.n; ++j) {
            const auto [w_norm, w_step] = row(p.w, j);
            double sum = 0.0;
            for (int64_t t = 0; t < c.k; ++t) {
                sum += static_cast<double>(p.a[i * c.k + t]) * p.w[j * c.k + t];
            }
            // The 0.5 that C starts with counts only when accumulating; otherwise the product must
            // have overwritten it.
            const double expected = sum + (c.bias ? p.bias[j] : 0.0) + (c.accumulate ? 0.5 : 0.0);
            ASSERT_NEAR(ours[i * c.n + j], expected,
                        2.0 * (a_norm * w_step + w_norm * a_step) + 1e-5)
                << what << " " << c.m << "x" << c.n << "x" << c.k << " at " << i << "," << j;
        }
    }
}

// In the order m, n, k, accumulate, bias. The four combinations of the two flags all occur, and
// {7, 1, 9} has a single column.
constexpr Case kCases[] = {
    {1, 32, 4, false, false},    {3, 45, 83, true, true},   {12, 64, 1024, false, true},
    {13, 96, 257, true, false},  {25, 33, 130, true, true}, {7, 1, 9, false, true},
    {50, 160, 512, false, true},
};

// Each form rounds the rows and multiplies them, tile by tile: the bits of the plain form.
TEST(Int8Product, EveryFormGivesThePlainBitsNearTheUnroundedProduct) {
    const auto forms = forms_here();
    for (const auto& c : kCases) {
        const Product p = product(c);
        // The tensor's first dimension is the row length, so n rows of k values go in as {k, n}.
        const auto weights = Weights::from_rows(
            {TensorType::F32, {c.k, c.n, 1, 1}, reinterpret_cast<const std::byte*>(p.w.data())});
        std::vector<float> plain;
        for (const auto& form : forms) {
            SCOPED_TRACE(form.name);
            const int64_t depth = weights.depth();
            // The filler is 7 and not 0, so where depth exceeds k, bytes that a form leaves
            // unwritten do not pass for zero padding.
            std::vector<uint8_t> rows(static_cast<std::size_t>(c.m * depth), 7);
            std::vector<float> scales(static_cast<std::size_t>(c.m));
            for (int64_t i = 0; i < c.m; ++i) {
                scales[i] =
                    form.quantise_row(p.a.data() + i * c.k, c.k, depth, rows.data() + i * depth);
            }
            std::vector<float> out = p.c;
            for (int64_t panel = 0; panel < weights.panels(); ++panel) {
                const int64_t column = panel * kPanelWidth;
                // Tiles go down a panel kTileRows rows at a time. The last is cut to the rows
                // left, as cols is for the last panel, which keeps the writes inside the m by n
                // output. The rows and their scales move with r, the bias with the column, and the
                // output with both.
                for (int64_t r = 0; r < c.m; r += kTileRows) {
                    form.tile({.a = rows.data() + r * depth,
                               .lda = depth,
                               .a_scales = scales.data() + r,
                               .rows = std::min(kTileRows, c.m - r),
                               .panel = weights.panel(panel),
                               .w_scales = weights.scales(panel),
                               .offsets = weights.offsets(panel),
                               .depth = depth,
                               .cols = std::min(kPanelWidth, c.n - column),
                               .bias = c.bias ? p.bias.data() + column : nullptr,
                               .c = out.data() + r * c.n + column,
                               .ldc = c.n,
                               .accumulate = c.accumulate});
                }
            }
            // Only the first form, generic, is measured against double precision; exact equality
            // carries that result over to the others.
            if (plain.empty()) {
                plain = out;
                expect_near_unrounded(c, p, out, form.name);
            } else {
                EXPECT_EQ(out, plain) << c.m << "x" << c.n << "x" << c.k;
            }
        }
    }
}

// The inner loops go unchecked by AddressSanitizer; the front checks each tile's ranges.
TEST(Int8ProductDeathTest, AProductIntoTooShortAnOutputIsReportedInTheSanitisedBuild) {
#if !defined(__SANITIZE_ADDRESS__)
    // The skip returns from the test here, so in a plain build the short output below is never
    // written to.
    GTEST_SKIP() << "only the sanitised build checks the product's ranges";
#endif
    constexpr int64_t m = 5, n = 40, k = 64;
    const auto w = random_values(n * k, 2);
    const auto weights = Weights::from_rows(
        {TensorType::F32, {k, n, 1, 1}, reinterpret_cast<const std::byte*>(w.data())});
    const auto x = random_values(m * k, 1);
    Rows rows;
    rows.shape(m, k);
    rows.quantise(x.data(), k, 0, m);
    // 199 floats: rows 0 to 3 end at 160 and fit, while row 4 would need 200, so it is the row the
    // message must name.
    std::vector<float> out(m * n - 1);
    // The call runs in a child process, which has to die with this text on its error output; the
    // test process itself goes on.
    EXPECT_DEATH(multiply(rows, 0, m, weights, 0, weights.panels(), out.data(), n, false, nullptr),
                 "The 8-bit product's C: row 4 of 5");
}

// A linear layer held in 8 bits, through a pool: few rows and many, its input layer-normed on
// each thread, against the same layer in f32.
TEST(Int8Product, LinearLayerInEightBitsComesNearTheFloatOne) {
    ThreadPool pool(3);
    // The runner works on the pool, which is declared first and therefore destroyed last.
    LinearRunner runner(pool);
    constexpr int64_t n = 96;
    constexpr int64_t k = 256;
    const auto w = random_values(n * k, 4);
    const auto bias = random_values(n, 5);
    const auto gain = random_values(k, 6);
    const auto shift = random_values(k, 7);
    Linear exact{{TensorType::F32, {k, n, 1, 1}, reinterpret_cast<const std::byte*>(w.data())},
                 bias.data()};
    const auto weights = Weights::from_rows(exact.weight);
    Linear rounded = exact;
    // Only a pointer is kept, so weights has to outlive rounded.
    rounded.int8 = &weights;
    for (const int64_t m : {1, 5, 150}) {
        const auto x = random_values(static_cast<std::size_t>(m * k), 8);
        const auto input = LinearInput::normed(x.data(), m, k, gain.data(), shift.data(), 1e-5f);
        // Both outputs start at 1, so if one path overwrote instead of adding, the two would
        // differ by 1.
        std::vector<float> expected(static_cast<std::size_t>(m * n), 1.0f);
        std::vector<float> ours = expected;
        runner.run(exact, input, m, expected.data(), /*accumulate=*/true);
        runner.run(rounded, input, m, ours.data(), /*accumulate=*/true);
        float worst = 0.0f, largest = 0.0f;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            worst = std::max(worst, std::abs(ours[i] - expected[i]));
            largest = std::max(largest, std::abs(expected[i]));
        }
        // The error is held against the largest output and not against each value, since a sum
        // near zero has no useful relative error.
        EXPECT_LT(worst, 0.02f * largest) << m << " rows";
    }
}

TEST(ThreadCount, FollowsTheProcessorsTheProcessMayRunOn) {
    cpu_set_t before;
    // Read first, both to learn which processors are allowed and to have the mask to put back.
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            allowed.push_back(cpu);
        }
    }
    // With two processors or fewer, narrowing the mask to two would change nothing and prove
    // nothing.
    if (allowed.size() < 3) {
        GTEST_SKIP() << "this process may run on fewer than three processors";
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two allowed numbers, not 0 and 1, since the process may be confined to, say,
    // 4 to 7.
    CPU_SET(allowed[0], &two);
    CPU_SET(allowed[1], &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    // Both counts are taken under the narrow mask but compared after it is restored, so a failed
    // comparison does not leave later tests on two processors.
    const int kept_to_two = threads_for_allowed_cpus(4);
    const int asked_for_one = threads_for_allowed_cpus(1);
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(kept_to_two, 2);
    EXPECT_EQ(asked_for_one, 1);
    // With at least three processors allowed again, the request for 2 is the smaller number and
    // decides.
    EXPECT_EQ(threads_for_allowed_cpus(2), 2);
}

}  // namespace
}  // namespace wim_dax::stt::engines::cpu_math::int8
