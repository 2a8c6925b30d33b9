// The instruction-set forms of the kernels against the plain ones, and our matrix product
// against OpenBLAS, on sizes that leave partial tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "stt/engines/cpu_math/blas.h"
#include "stt/engines/cpu_math/gemm.h"
#include "stt/engines/cpu_math/gemm_kernels.h"
#include "stt/engines/cpu_math/kernel_table.h"
#include "stt/engines/cpu_math/kernels.h"
#include "stt/engines/cpu_math/linear.h"
#include "stt/engines/whisper_ggml/model_writer.h"

namespace wim_dax::stt::engines::whisper_ggml {

namespace kernels = cpu_math::kernels;
namespace gemm = cpu_math::gemm;
namespace blas = cpu_math::blas;
using cpu_math::dequantize;
using cpu_math::kRowwiseLimit;
using cpu_math::TensorType;
using cpu_math::TensorView;
using cpu_math::type_info;
namespace {

// The generator is built anew in this call, so a given seed and scale yield the same sequence
// again, and a shorter request is a prefix of a longer one. Tests that grow m under one seed
// therefore keep their earlier input rows. Operands that meet in one product take different seeds,
// so that they are not copies of each other.
std::vector<float> random_values(std::size_t n, unsigned seed, float scale = 1.0f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, scale);
    std::vector<float> v(n);
    for (float& x : v) {
        x = normal(rng);
    }
    return v;
}

// Walks the length of a and reads b at the same places, so b must be at least as long. Two empty
// vectors differ by 0. The result is an absolute error, which is why the tolerances in the tests
// follow the scale of their inputs.
float largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

// The plain table is the reference and the vector tables are called directly, without the choice
// made at run time. Results of exp, tanh and long sums may differ by rounding and get a tolerance;
// expansion of stored weights has one right answer and is compared for equality.
TEST(WhisperKernels, Avx2FormsAgreeWithThePlainOnes) {
    // Must come before the first call through the AVX2 table, since an instruction the processor
    // lacks ends the whole test program. F16C is a processor feature of its own, so it is asked
    // for separately.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("f16c")) {
        GTEST_SKIP() << "this processor has no AVX2";
    }
    const auto& plain = kernels::generic_kernels();
    const auto& avx2 = kernels::avx2_kernels();
    // With eight floats to a vector, 1 and 7 are all tail, 8 has no tail, 17 leaves 1, 67 leaves 3
    // and 1500 leaves 4. With sixteen, 17 leaves 1, 67 leaves 3 and 1500 leaves 12.
    for (const int64_t n : {1, 7, 8, 17, 67, 1500}) {
        const auto x = random_values(static_cast<std::size_t>(n), 1, 3.0f);
        // Softmax and GELU overwrite their argument, so they work on copies. x stays as it was
        // drawn and is copied back before the next in-place kernel; without that, GELU would be
        // tried on softmax output, a narrow range between 0 and 1.
        auto a = x;
        auto b = x;
        plain.softmax(a.data(), n);
        avx2.softmax(b.data(), n);
        EXPECT_LT(largest_difference(a, b), 1e-6f) << "softmax " << n;
        // b still holds the AVX2 result here. The two vector forms are held to the same bits, a
        // stricter rule than the tolerance against the plain form, so a change to one softmax has
        // to be made in the other too.
        if (__builtin_cpu_supports("avx512f")) {
            a = x;
            kernels::avx512_kernels().softmax(a.data(), n);
            EXPECT_EQ(a, b) << "AVX-512 softmax " << n;
        }
        a = x;
        b = x;
        plain.gelu(a.data(), n);
        avx2.gelu(b.data(), n);
        EXPECT_LT(largest_difference(a, b), 2e-6f) << "gelu " << n;
        // SiLU, the gate in place; and a gate of other values (40 times as large reach where
        // exp underflows).
        a = x;
        b = x;
        // One buffer serves as both inputs and as the output, so a form has to load both operands
        // of an element before it stores that element.
        plain.gate(a.data(), a.data(), a.data(), n);
        avx2.gate(b.data(), b.data(), b.data(), n);
        EXPECT_LT(largest_difference(a, b), 2e-6f) << "silu " << n;
        const auto wide = random_values(static_cast<std::size_t>(n), 9, 40.0f);
        // Here the two inputs are separate and x is left alone; a and b are plain outputs, and
        // what the in-place call left in them is overwritten.
        plain.gate(x.data(), wide.data(), a.data(), n);
        avx2.gate(x.data(), wide.data(), b.data(), n);
        EXPECT_LT(largest_difference(a, b), 2e-6f) << "gate " << n;
        const auto gain = random_values(static_cast<std::size_t>(n), 2);
        const auto bias = random_values(static_cast<std::size_t>(n), 3);
        // For n = 1 the row equals its own mean, so its variance is zero and the small constant is
        // what stands between the kernel and a division by zero.
        plain.layer_norm(x.data(), a.data(), n, gain.data(), bias.data(), 1e-5f);
        avx2.layer_norm(x.data(), b.data(), n, gain.data(), bias.data(), 1e-5f);
        EXPECT_LT(largest_difference(a, b), 1e-4f) << "layer norm " << n;
        // Float additions give other last bits in another order, and at 1500 terms these add up,
        // hence the widest tolerance in this loop.
        EXPECT_NEAR(plain.dot(x.data(), gain.data(), n), avx2.dot(x.data(), gain.data(), n), 1e-3f);
    }
    // Every stored type expands to the same values.
    const auto values = random_values(512, 8);
    for (const TensorType type :
         {TensorType::F16, TensorType::Q4_0, TensorType::Q4_1, TensorType::Q5_0, TensorType::Q5_1,
          TensorType::Q8_0, TensorType::Q5_K}) {
        // Both forms expand the same stored bytes and are compared with each other, not with the
        // values before quantising, so the loss of quantising does not enter and equality can be
        // asked for.
        const auto stored = test::quantize(type, values);
        std::vector<float> a(512);
        std::vector<float> b(512);
        plain.dequantize(type, stored.data(), a.data(), 512);
        avx2.dequantize(type, stored.data(), b.data(), 512);
        EXPECT_EQ(a, b) << type_info(type).name;
        if (__builtin_cpu_supports("avx512f")) {
            // The AVX-512 form expands each block in registers, as its row kernel does.
            std::ranges::fill(b, 0.0f);
            // b was cleared just before this call; otherwise the AVX2 result left in it would pass
            // for the AVX-512 one even if nothing were written.
            kernels::avx512_kernels().dequantize(type, stored.data(), b.data(), 512);
            EXPECT_EQ(a, b) << "AVX-512 " << type_info(type).name;
        }
    }
    // Weight rows of f32 and f16 against 1 to 9 input rows, with a tail that is not a multiple
    // of 16.
    const int64_t k = 83;
    // The calls below ask for weight rows 1 up to but not including 5, so four rows are computed
    // and row 0 serves as a guard.
    const int64_t rows = 5;
    const auto weights = random_values(static_cast<std::size_t>(rows * k), 4);
    const auto halves = test::quantize(TensorType::F16, weights);
    const auto floats = test::quantize(TensorType::F32, weights);
    for (int m = 1; m <= 9; ++m) {
        const auto x = random_values(static_cast<std::size_t>(m * k), 5);
        for (const bool half : {false, true}) {
            const auto& stored = half ? halves : floats;
            // Distance in bytes between stored rows: 83 values take 166 bytes as f16 and 332 as
            // f32.
            const std::size_t row_bytes = static_cast<std::size_t>(k) * (half ? 2 : 4);
            // The outputs start at 1 because the last argument of dot_rows makes it add to what is
            // there. The same 1 marks the column of weight row 0, which must survive the call.
            std::vector<float> a(static_cast<std::size_t>(m * rows), 1.0f);
            std::vector<float> b = a;
            const TensorType type = half ? TensorType::F16 : TensorType::F32;
            // The output holds one line per input row and one column per weight row, with a stride
            // of rows: input i against weight row r lands at a[i * rows + r]. The column index
            // counts from row 0 of the matrix, not from the start of the range.
            plain.dot_rows(type, stored.data(), row_bytes, 1, rows, k, x.data(), m, k, a.data(),
                           rows, true);
            avx2.dot_rows(type, stored.data(), row_bytes, 1, rows, k, x.data(), m, k, b.data(),
                          rows, true);
            EXPECT_LT(largest_difference(a, b), 1e-4f) << "rows " << m << (half ? " f16" : " f32");
            EXPECT_EQ(a[0], 1.0f) << "row 0 is outside the range";
        }
    }
}

// Pairs a kernel table with the name printed on failure. The table is borrowed, not owned, and its
// address also tells the plain form from the vector ones in the attention test.
struct KernelForm {
    const char* name;
    const kernels::KernelTable* table;
};

// The forms this processor runs.
std::vector<KernelForm> kernel_forms() {
    std::vector<KernelForm> forms{{"plain", &kernels::generic_kernels()}};
    // The AVX-512 form is offered inside this branch, so it appears only after the AVX2 form, and
    // the plain form is first. The attention test leans on that order when it takes the first
    // vector form as its reference.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
        __builtin_cpu_supports("f16c")) {
        forms.push_back({"avx2", &kernels::avx2_kernels()});
        if (__builtin_cpu_supports("avx512f")) {
            forms.push_back({"avx512", &kernels::avx512_kernels()});
        }
    }
    return forms;
}

// Stored weight rows of every type against 1 to 8 input rows, in each form that takes the type
// and through kernels::dot_rows, against sums in double precision of the expanded weights. Rows
// 1 to 11 of 12 leave blocks of rows of every size the forms use, and a first row untouched.
TEST(WhisperKernels, WeightRowsOfEveryTypeAgreeWithScalarSums) {
    const int64_t rows = 12;
    for (const TensorType type :
         {TensorType::F32, TensorType::F16, TensorType::Q4_0, TensorType::Q4_1, TensorType::Q5_0,
          TensorType::Q5_1, TensorType::Q8_0, TensorType::Q5_K}) {
        // Plain rows end in less than a vector; quantised rows are whole blocks, and q5_K's ten
        // super-blocks more than its block kernel starts at once.
        const int64_t k = type == TensorType::F32 || type == TensorType::F16 ? 83
                          : type == TensorType::Q5_K                         ? 2560
                                                                             : 512;
        // The matrix is quantised in one run, which works as rows stored one after another because
        // k is a multiple of the block length for the quantised types: 512 is 16 blocks of 32,
        // 2560 is 10 of 256.
        const auto stored =
            test::quantize(type, random_values(static_cast<std::size_t>(rows * k), 11));
        std::vector<float> weights(static_cast<std::size_t>(rows * k));
        // The reference uses the weights as they come back from storage, so that only the
        // arithmetic of the kernels is under test and not the loss of the stored type.
        dequantize(type, stored.data(), weights.data(), rows * k);
        // Extents run from the innermost outward: k values in a row, then the number of rows. The
        // view points into stored, which has to outlive it.
        const TensorView view{type, {k, rows, 1, 1}, stored.data()};
        for (int m = 1; m <= 8; ++m) {
            const auto x = random_values(static_cast<std::size_t>(m * k), 12);
            // Starts at 1 like the kernels' output. The loop over n begins at 1, so the column of
            // weight row 0 keeps that 1 for each input row.
            std::vector<float> expected(static_cast<std::size_t>(m * rows), 1.0f);
            for (int i = 0; i < m; ++i) {
                for (int64_t n = 1; n < rows; ++n) {
                    // Begins with the 1 that is already in the output, since the kernels are told
                    // to add. Double precision keeps the rounding of the reference far below the
                    // tolerance even over 2560 terms.
                    double sum = 1.0;
                    for (int64_t j = 0; j < k; ++j) {
                        sum += static_cast<double>(weights[static_cast<std::size_t>(n * k + j)]) *
                               x[static_cast<std::size_t>(i * k + j)];
                    }
                    expected[static_cast<std::size_t>(i * rows + n)] = static_cast<float>(sum);
                }
            }
            // The first comparison covers the guard column too, as expected still holds 1 there:
            // with m = 2 these are places 0 and 12. The second repeats place 0 exactly, so that a
            // write outside the range is named as such.
            const auto check = [&](const char* form, const std::vector<float>& ours) {
                EXPECT_LT(largest_difference(ours, expected), 2e-4f)
                    << form << " " << type_info(type).name << " rows " << m;
                EXPECT_EQ(ours[0], 1.0f) << form << " wrote row 0, outside the range";
            };
            std::vector<float> ours(expected.size(), 1.0f);
            // This call takes the view and finds the type, the data and the row stride in it,
            // where the tables below are given them one by one.
            kernels::dot_rows(view, 1, rows, x.data(), m, k, ours.data(), rows, true);
            check("chosen", ours);
            for (const auto& form : kernel_forms()) {
                const bool plain = type == TensorType::F32 || type == TensorType::F16;
                // A table says through quantised_rows whether its dot_rows takes quantised types.
                // A form that does not is passed over here, while f32 and f16 are tried in each
                // form.
                if (!plain && !form.table->quantised_rows) {
                    continue;
                }
                // The kernels add to the output, so it has to go back to 1 before the next form.
                // Without this, a product of 0.5 would give 1.5 in the first call and 2.0 in the
                // second.
                std::fill(ours.begin(), ours.end(), 1.0f);
                form.table->dot_rows(type, stored.data(), view.row_bytes(), 1, rows, k, x.data(), m,
                                     k, ours.data(), rows, true);
                check(form.name, ours);
            }
        }
    }
}

// Attention over keys in blocks of positions and values in rows, for 1 to 8 query rows, against
// plain sums; 37 positions end inside a block, and 40 dimensions inside a vector. The scores of
// the vector forms are the same bits.
TEST(WhisperKernels, AttentionKernelsAgreeWithScalarSums) {
    const int64_t n = 37;
    // Rounds up, so the last block has its full room although 37 positions do not fill it; padded
    // is the smallest multiple of the block length that holds n.
    const int64_t blocks = (n + kernels::kKeyBlock - 1) / kernels::kKeyBlock;
    const int64_t padded = blocks * kernels::kKeyBlock;
    // 64 dimensions fill vectors of 8 or 16 floats; 40 is five vectors of 8, but two and a half of
    // 16.
    for (const int64_t head_dim : {64, 40}) {
        const auto keys = random_values(static_cast<std::size_t>(n * head_dim), 13);  // t-major
        const auto values = random_values(static_cast<std::size_t>(n * head_dim), 14);
        // The places of positions past n stay zero, so a kernel that works on the whole last block
        // finds a score of 0 there, which is what the reference holds.
        std::vector<float> blocked(static_cast<std::size_t>(padded * head_dim), 0.0f);
        for (int64_t t = 0; t < n; ++t) {
            for (int64_t i = 0; i < head_dim; ++i) {
                // Blocks follow one another; inside a block the dimensions do, and for each
                // dimension the neighbouring positions lie side by side. Position 1, dimension 0
                // goes to place 1; position 0, dimension 1 to place kKeyBlock; position kKeyBlock,
                // dimension 0 to place kKeyBlock * head_dim. The integer division has to come
                // before the multiplication by head_dim.
                blocked[static_cast<std::size_t>(
                    (t / kernels::kKeyBlock * head_dim + i) * kernels::kKeyBlock +
                    t % kernels::kKeyBlock)] = keys[static_cast<std::size_t>(t * head_dim + i)];
            }
        }
        for (int m = 1; m <= 8; ++m) {
            // Three floats more than a row needs, so a form that takes rows as lying end to end
            // fails from the second row on. The gaps of the output must also stay zero, as they
            // are compared along with the rest.
            const int64_t ld = head_dim + 3;
            const auto q = random_values(static_cast<std::size_t>(m * ld), 15);
            // Random also in the columns from n to padded, so a form that summed weights past the
            // last position would stray from the reference, which stops at n.
            const auto p = random_values(static_cast<std::size_t>(m * padded), 16);
            std::vector<float> scores(static_cast<std::size_t>(m * padded), 0.0f);
            std::vector<float> out(static_cast<std::size_t>(m * ld), 0.0f);
            for (int r = 0; r < m; ++r) {
                for (int64_t t = 0; t < n; ++t) {
                    double score = 0.0;
                    for (int64_t i = 0; i < head_dim; ++i) {
                        score += static_cast<double>(q[static_cast<std::size_t>(r * ld + i)]) *
                                 keys[static_cast<std::size_t>(t * head_dim + i)];
                    }
                    // The factor is the 0.125 handed to key_scores below. It is a power of two, so
                    // the scaling itself adds no rounding.
                    scores[static_cast<std::size_t>(r * padded + t)] =
                        static_cast<float>(score * 0.125);
                }
                for (int64_t i = 0; i < head_dim; ++i) {
                    double sum = 0.0;
                    for (int64_t t = 0; t < n; ++t) {
                        sum += static_cast<double>(p[static_cast<std::size_t>(r * padded + t)]) *
                               values[static_cast<std::size_t>(t * head_dim + i)];
                    }
                    out[static_cast<std::size_t>(r * ld + i)] = static_cast<float>(sum);
                }
            }
            std::vector<float> first_scores;
            for (const auto& form : kernel_forms()) {
                std::vector<float> our_scores(scores.size(), 0.0f);
                form.table->key_scores(q.data(), m, ld, 0.125f, blocked.data(), n, head_dim,
                                       our_scores.data(), padded);
                EXPECT_LT(largest_difference(our_scores, scores), 1e-4f)
                    << form.name << " scores, head of " << head_dim << ", rows " << m;
                if (form.table != &kernels::generic_kernels()) {
                    // The first vector form supplies the reference bits for this m and is then
                    // compared with itself, which holds trivially; the check bites for the next
                    // vector form. The plain form is kept out, as it is bound by the tolerance
                    // alone.
                    if (first_scores.empty()) {
                        first_scores = our_scores;
                    }
                    EXPECT_EQ(our_scores, first_scores) << form.name << " scores, rows " << m;
                }
                std::vector<float> our_out(out.size(), 0.0f);
                // The strides change roles here: the weights are read padded apart, as key_scores
                // lays out its scores, and the output rows are ld apart like the queries. Values
                // are plain rows per position, not blocks like the keys.
                form.table->weighted_values(p.data(), m, padded, values.data(), n, head_dim,
                                            our_out.data(), ld);
                EXPECT_LT(largest_difference(our_out, out), 1e-4f)
                    << form.name << " values, head of " << head_dim << ", rows " << m;
            }
        }
    }
}

// Both libraries compute alpha * A * B^T, ours from packed panels and OpenBLAS from plain rows. B
// is then packed a second time from its transpose, which has to lead to the same product.
TEST(WhisperKernels, OurMatrixProductAgreesWithOpenblas) {
    if (!gemm::available()) {
        GTEST_SKIP() << "this processor runs OpenBLAS's product";
    }
    struct Case {
        int64_t m, n, k;
        bool half;
        bool accumulate;
    };
    // Panels are 32 columns wide: 33 columns leave a panel with one, 32 and 64 fill theirs, and
    // 1x1x1 is nearly all padding. Both stored types and both ways of writing C occur.
    for (const auto& c : {Case{13, 33, 300, false, false}, Case{1, 1, 1, true, true},
                          Case{150, 64, 512, true, false}, Case{12, 32, 256, false, true}}) {
        const auto a = random_values(static_cast<std::size_t>(c.m * c.k), 6);
        const auto w = random_values(static_cast<std::size_t>(c.n * c.k), 7);
        const auto stored = test::quantize(c.half ? TensorType::F16 : TensorType::F32, w);
        std::vector<float> expanded(w.size());
        // OpenBLAS takes floats, so it gets the stored weights after expansion; the rounding to
        // f16 is then the same on both sides.
        dequantize(c.half ? TensorType::F16 : TensorType::F32, stored.data(), expanded.data(),
                   static_cast<int64_t>(w.size()));
        // A start other than zero tells adding from storing: the result is 0.5 plus the product
        // when accumulating, and the product alone otherwise.
        std::vector<float> ours(static_cast<std::size_t>(c.m * c.n), 0.5f);
        std::vector<float> theirs = ours;
        gemm::PackedB packed;
        packed.pack_rows(stored.data(), c.half ? TensorType::F16 : TensorType::F32, c.n, c.k,
                         static_cast<std::size_t>(c.k) * (c.half ? 2 : 4));
        gemm::multiply(c.m, a.data(), c.k, 0.5f, packed, ours.data(), c.n, c.accumulate);
        // The second scalar is what C is multiplied by first, so 1 keeps the old 0.5 and 0 drops
        // it, matching the accumulate flag of our product.
        blas::gemm_nt(c.m, c.n, c.k, 0.5f, a.data(), c.k, expanded.data(), c.k,
                      c.accumulate ? 1.0f : 0.0f, theirs.data(), c.n);
        EXPECT_LT(largest_difference(ours, theirs), 1e-3f) << c.m << "x" << c.n << "x" << c.k;

        // The same product with B given as k rows of n columns.
        std::vector<float> columns(static_cast<std::size_t>(c.k * c.n));
        for (int64_t j = 0; j < c.n; ++j) {
            for (int64_t t = 0; t < c.k; ++t) {
                // Transposes B. In the case with n = 33 and k = 300, value 5 of row 2 moves from
                // place 605 to place 5 * 33 + 2 = 167.
                columns[static_cast<std::size_t>(t * c.n + j)] =
                    expanded[static_cast<std::size_t>(j * c.k + t)];
            }
        }
        // The same PackedB is filled again, now from columns; its former contents are no longer
        // needed. theirs is still the right answer, because only ours is reset and written again.
        packed.pack_columns(columns.data(), c.k, c.n, c.n);
        std::fill(ours.begin(), ours.end(), 0.5f);
        gemm::multiply(c.m, a.data(), c.k, 0.5f, packed, ours.data(), c.n, c.accumulate);
        EXPECT_LT(largest_difference(ours, theirs), 1e-3f)
            << "columns " << c.m << "x" << c.n << "x" << c.k;
    }
}

// The products' inner loops go unchecked by AddressSanitizer; their fronts check each call's
// ranges whole, so a product given fewer values than its shape says is still reported.
TEST(WhisperKernelsDeathTest, AProductGivenTooFewValuesIsReportedInTheSanitisedBuild) {
#if !defined(__SANITIZE_ADDRESS__)
    // Skipping returns from the test here, so in an ordinary build the calls below, which reach
    // past their buffers, are not made.
    GTEST_SKIP() << "only the sanitised build checks the products' ranges";
#endif
    if (!gemm::available()) {
        GTEST_SKIP() << "this processor runs OpenBLAS's product";
    }
    constexpr int64_t m = 13, n = 33, k = 300;
    struct Case {
        const char* name;
        // How many floats are cut from the end of A or of C; the other operand keeps its full
        // size, so the report has to name the right one.
        std::size_t a_short, c_short;
        const char* reported;
    };
    const auto w = random_values(static_cast<std::size_t>(n * k), 7);
    gemm::PackedB packed;
    packed.pack_rows(reinterpret_cast<const std::byte*>(w.data()), TensorType::F32, n, k,
                     static_cast<std::size_t>(k) * sizeof(float));
    // One float less touches the last row alone. A needs 13 * 300 = 3900 values and gets 3899, C
    // needs 429 and gets 428, and rows count from 0, so the report names row 12 of 13.
    for (const auto& c : {Case{"A", 1, 0, "The product's A: row 12 of 13"},
                          Case{"C", 0, 1, "The product's C: row 12 of 13"}}) {
        SCOPED_TRACE(c.name);
        const auto a = random_values(static_cast<std::size_t>(m * k) - c.a_short, 6);
        // Created at the short length rather than shrunk to it, so no spare capacity is left
        // behind the last value to hide the overrun.
        std::vector<float> out(static_cast<std::size_t>(m * n) - c.c_short);
        // The statement runs in a child process, which has to die with the expected text in its
        // error output; the text is matched as a regular expression. The parent goes on to the
        // next case.
        EXPECT_DEATH(gemm::multiply(m, a.data(), k, 1.0f, packed, out.data(), n, false),
                     c.reported);
    }
}

// The vector kernels go unchecked by AddressSanitizer too; their fronts check the ranges a call
// reads and writes, so each is reported there with the operand that is too short.
TEST(WhisperKernelsDeathTest, AVectorKernelGivenTooFewValuesIsReportedInTheSanitisedBuild) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only the sanitised build checks the kernels' ranges";
#endif
    constexpr int64_t n = 40, k = 64;
    const auto weights = random_values(static_cast<std::size_t>(n * k), 3);
    const TensorView w{.type = TensorType::F32,
                       .ne = {k, n, 1, 1},
                       .data = reinterpret_cast<const std::byte*>(weights.data())};
    // The call is kept as a function so that it runs inside the death check and not while the
    // table is built. The functions capture the locals by reference and must be called before the
    // test returns.
    struct Case {
        const char* reported;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"The rows of x: row 2 of 3",
         [&] {
             // x has 191 floats where three rows of 64 need 192. Rows 0 and 1 are whole and row 2,
             // from 128 on, ends one short. y is full, so the report must be about x.
             std::vector<float> x(3 * k - 1), y(3 * n);
             kernels::dot_rows(w, 0, n, x.data(), 3, k, y.data(), n, false);
         }},
        {"The rows of y: row 2 of 3",
         [&] {
             // Now x is whole and y has 119 floats: its row 2 covers places 80 to 119 and the last
             // one is absent.
             std::vector<float> x(3 * k), y(3 * n - 1);
             kernels::dot_rows(w, 0, n, x.data(), 3, k, y.data(), n, false);
         }},
        {"The keys",
         [&] {
             // Five positions are scored, yet the keys have to fill whole blocks of kKeyBlock * 64
             // floats, so one float less is reported.
             std::vector<float> q(k), keys(kernels::kKeyBlock * k - 1), scores(kernels::kKeyBlock);
             kernels::key_scores(q.data(), 1, k, 1.0f, keys.data(), 5, k, scores.data(),
                                 kernels::kKeyBlock);
         }},
        {"The layer norm's gain",
         [&] {
             std::vector<float> x(k), y(k), gain(k - 1), bias(k);
             kernels::layer_norm(x.data(), y.data(), k, gain.data(), bias.data(), 1e-5f);
         }},
        {"The softmax's row",
         [&] {
             std::vector<float> x(k - 1);
             kernels::softmax(x.data(), k);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        EXPECT_DEATH(c.call(), c.reported);
    }
}

// The same f16 weights reach the product by two roads, packed into a PackedB or rearranged in
// their own storage, and the results must be equal bit for bit, with bias and GELU applied.
TEST(WhisperKernels, HalfWeightsLaidOutAtLoadGiveTheBitsOfPackedOnes) {
    if (!gemm::available()) {
        GTEST_SKIP() << "this processor runs OpenBLAS's product";
    }
    for (const bool accumulate : {false, true}) {
        const int64_t m = 29, n = 64, k = 300;
        const auto a = random_values(static_cast<std::size_t>(m * k), 8);
        const auto bias = random_values(static_cast<std::size_t>(n), 9);
        auto stored =
            test::quantize(TensorType::F16, random_values(static_cast<std::size_t>(n * k), 10));
        gemm::PackedB packed;
        // Packing reads the weights in row order, so it has to happen before arrange_half_panels
        // rewrites stored in place.
        packed.pack_rows(stored.data(), TensorType::F16, n, k, static_cast<std::size_t>(k) * 2);
        std::vector<float> expected(static_cast<std::size_t>(m * n), 0.25f);
        std::vector<float> ours = expected;
        // The braces form an epilogue: the bias is added to its column, then true asks for GELU.
        // The factor 1.0 matches the other overload, which is given none.
        gemm::multiply(m, a.data(), k, 1.0f, packed, expected.data(), n, accumulate,
                       {bias.data(), true});
        // Expanded while stored is still in row order; these rows are what panel_row is checked
        // against once the bytes have been moved.
        std::vector<float> rows(static_cast<std::size_t>(n * k));
        dequantize(TensorType::F16, stored.data(), rows.data(), n * k);
        gemm::arrange_half_panels(stored.data(), n, k);
        // The braces describe the rearranged bytes by pointer, n and k without copying them, so
        // stored must stay alive and unchanged during the call.
        gemm::multiply(m, a.data(), k, {stored.data(), n, k}, ours.data(), n, accumulate,
                       {bias.data(), true});
        EXPECT_EQ(ours, expected) << (accumulate ? "accumulating" : "storing");

        // A row is still read back whole, as the decoder reads a token's embedding.
        std::vector<float> row(static_cast<std::size_t>(k));
        // With 32 rows to a panel, these are the first and last row of panel 0, the second row of
        // panel 1 and its last, row 63.
        for (const int64_t j : {int64_t{0}, int64_t{31}, int64_t{33}, n - 1}) {
            gemm::panel_row({stored.data(), n, k}, j, row.data());
            EXPECT_TRUE(std::equal(row.begin(), row.end(), rows.begin() + j * k)) << "row " << j;
        }
    }
}

// A decoder step multiplies up to eight rows by B, streamed once, in a kernel of its own: each
// row must come out with the bits the rows of a long product get, for f16 panels (also a part
// of them, as a thread takes) and for packed ones with a partial last panel.
TEST(WhisperKernels, FewRowsGiveTheBitsOfALongProduct) {
    if (!gemm::available()) {
        GTEST_SKIP() << "this processor runs OpenBLAS's product";
    }
    // Twenty rows are more than kRowwiseLimit, so the long products below supply the bits that the
    // short ones have to meet.
    constexpr int64_t kLong = 20, k = 300;
    const auto a = random_values(static_cast<std::size_t>(kLong * k), 11);
    const auto half_bias = random_values(96, 12);
    auto halves = test::quantize(TensorType::F16, random_values(96 * k, 13));
    gemm::arrange_half_panels(halves.data(), 96, k);
    const gemm::HalfPanels panels{halves.data(), 96, k};
    // 45 columns make one full panel of 32 and one of 13, while the 96 f16 columns above are three
    // full panels.
    const auto floats = test::quantize(TensorType::F32, random_values(45 * k, 14));
    gemm::PackedB packed;
    packed.pack_rows(floats.data(), TensorType::F32, 45, k, static_cast<std::size_t>(k) * 4);
    for (const bool accumulate : {false, true}) {
        std::vector<float> half_long(static_cast<std::size_t>(kLong * 96), 0.25f);
        gemm::multiply(kLong, a.data(), k, panels, half_long.data(), 96, accumulate,
                       {half_bias.data(), true});
        std::vector<float> packed_long(static_cast<std::size_t>(kLong * 45), 0.25f);
        gemm::multiply(kLong, a.data(), k, 1.0f, packed, packed_long.data(), 45, accumulate);
        for (int64_t m = 1; m <= kRowwiseLimit; ++m) {
            // Takes the first m rows of a long product. They are comparable because the short
            // products read the same a from its start, so row i has the same input in both.
            const auto rows = [&](const std::vector<float>& c, int64_t n) {
                return std::vector<float>(c.begin(), c.begin() + m * n);
            };
            std::vector<float> half_few(static_cast<std::size_t>(m * 96), 0.25f);
            gemm::multiply(m, a.data(), k, panels, half_few.data(), 96, accumulate,
                           {half_bias.data(), true});
            EXPECT_EQ(half_few, rows(half_long, 96)) << m << " rows, f16, " << accumulate;

            // Panels 1 and 2 alone: columns 32 to 95.
            std::vector<float> part(static_cast<std::size_t>(m * 96), 0.25f);
            // Three shifts have to agree: panels 1 and 2 are chosen, the output pointer moves on
            // 32 columns, and the bias starts at its entry 32. The row stride remains 96, as C is
            // still the whole matrix.
            gemm::multiply(m, a.data(), k, panels.panels(1, 3), part.data() + 32, 96, accumulate,
                           gemm::Epilogue{half_bias.data(), true}.from(32));
            // Compared row by row over columns 32 to 95, since the columns before them belong to
            // panel 0 and must keep their 0.25.
            for (int64_t i = 0; i < m; ++i) {
                const auto row = static_cast<std::ptrdiff_t>(i * 96);
                EXPECT_TRUE(std::equal(part.begin() + row + 32, part.begin() + row + 96,
                                       half_long.begin() + row + 32))
                    << m << " rows, panels 1 and 2, row " << i;
                EXPECT_EQ(part[static_cast<std::size_t>(row)], 0.25f) << "column 0 is not theirs";
            }

            std::vector<float> packed_few(static_cast<std::size_t>(m * 45), 0.25f);
            gemm::multiply(m, a.data(), k, 1.0f, packed, packed_few.data(), 45, accumulate);
            EXPECT_EQ(packed_few, rows(packed_long, 45)) << m << " rows, packed, " << accumulate;
        }
    }
}

// The AVX2 product against sums in double precision, for f16 panels laid out at load and f32
// panels packed from rows, with a bias, GELU and a residual: few rows (a decoder step) and many
// (packed blocks of A), steps of k across its blocks, and columns that end inside a vector. Where
// the processor has AVX-512 too, both forms give the same bits.
TEST(WhisperKernels, Avx2MatrixProductAgreesWithScalarSums) {
    // Asks for the family and not for available(), because multiply_avx2 is called by name below.
    if (gemm::family() == gemm::Family::None) {
        GTEST_SKIP() << "this processor has no AVX2";
    }
    struct Case {
        int64_t m, n, k;
        bool half;
        float alpha;
        bool accumulate;
        bool epilogue;
    };
    // The f16 cases have n a multiple of 32, so arranged panels are full; partial panels (45, 3,
    // 33, 70 and 40 columns) come from packed f32. The k of 129, 257 and 513 lie one past a power
    // of two.
    const Case cases[] = {
        {1, 32, 1, true, 1.0f, false, false},    {5, 96, 300, true, 1.0f, true, true},
        {8, 64, 83, true, 1.0f, false, true},    {7, 45, 17, false, 1.0f, true, true},
        {2, 3, 129, false, 1.0f, false, false},  {13, 33, 300, false, 0.5f, false, true},
        {150, 64, 513, true, 1.0f, true, true},  {29, 96, 257, true, 1.0f, false, true},
        {151, 70, 129, false, 1.0f, true, true}, {9, 40, 64, false, 0.125f, true, false},
        {20, 64, 40, false, 1.0f, false, false}, {300, 40, 129, false, 1.0f, true, true},
    };
    for (const auto& c : cases) {
        const auto a = random_values(static_cast<std::size_t>(c.m * c.k), 21);
        const auto bias = random_values(static_cast<std::size_t>(c.n), 22);
        const TensorType type = c.half ? TensorType::F16 : TensorType::F32;
        auto stored = test::quantize(type, random_values(static_cast<std::size_t>(c.n * c.k), 23));
        std::vector<float> w(static_cast<std::size_t>(c.n * c.k));
        // Expanded here because the storage is rearranged in place further down, after which it no
        // longer reads as rows.
        dequantize(type, stored.data(), w.data(), c.n * c.k);
        std::vector<float> expected(static_cast<std::size_t>(c.m * c.n), 0.5f);
        for (int64_t i = 0; i < c.m; ++i) {
            for (int64_t j = 0; j < c.n; ++j) {
                double sum = 0.0;
                for (int64_t t = 0; t < c.k; ++t) {
                    sum += static_cast<double>(a[static_cast<std::size_t>(i * c.k + t)]) *
                           w[static_cast<std::size_t>(j * c.k + t)];
                }
                // A reference into the output, which still holds the starting 0.5 when the next
                // line reads it; it is written once, at the end.
                float& out = expected[static_cast<std::size_t>(i * c.n + j)];
                // The order counts: factor times sum, then the old value, then bias, then GELU
                // over the total. With alpha 0.5, a sum of 4, a bias of 1 and no accumulation,
                // GELU is taken of 3.
                float value = static_cast<float>(c.alpha * sum) + (c.accumulate ? out : 0.0f);
                if (c.epilogue) {
                    value += bias[static_cast<std::size_t>(j)];
                    kernels::generic_kernels().gelu(&value, 1);
                }
                out = value;
            }
        }
        gemm::PackedB packed;
        if (c.half) {
            gemm::arrange_half_panels(stored.data(), c.n, c.k);
        } else {
            packed.pack_rows(stored.data(), type, c.n, c.k, static_cast<std::size_t>(c.k) * 4);
        }
        // One description serves both layouts: an untyped pointer plus the flag that says whether
        // it leads to f16 or f32 panels. It owns nothing, so stored and packed must outlive the
        // products.
        const gemm::Panels panels{
            c.half ? static_cast<const void*>(stored.data()) : packed.panel(0), c.half, c.n, c.k};
        const gemm::Epilogue epilogue =
            c.epilogue ? gemm::Epilogue{bias.data(), true} : gemm::Epilogue{};
        std::vector<float> ours(expected.size(), 0.5f);
        gemm::multiply_avx2(c.m, a.data(), c.k, c.alpha, panels, ours.data(), c.n, c.accumulate,
                            epilogue);
        // Rounding errors of a sum of random terms grow roughly with the square root of their
        // number. This allows 3e-5 at k = 1, about 3.6e-4 at k = 300 and 4.6e-4 at k = 513.
        const float tolerance = 2e-5f * std::sqrt(static_cast<float>(c.k)) + 1e-5f;
        EXPECT_LT(largest_difference(ours, expected), tolerance)
            << c.m << "x" << c.n << "x" << c.k << (c.half ? " f16" : " f32");
        // The same panels and epilogue go to the second form, with an output of its own that
        // starts at 0.5 again for the accumulating cases. A change to the order of operations in
        // one form shows up here.
        if (gemm::family() == gemm::Family::Avx512) {
            std::vector<float> wide(expected.size(), 0.5f);
            gemm::multiply_avx512(c.m, a.data(), c.k, c.alpha, panels, wide.data(), c.n,
                                  c.accumulate, epilogue);
            EXPECT_EQ(ours, wide) << "AVX-512 " << c.m << "x" << c.n << "x" << c.k;
        }
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
