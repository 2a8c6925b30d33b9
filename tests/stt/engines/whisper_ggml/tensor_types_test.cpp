// Element types: halves and the bit layout of each block type, from hand-made blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stt/engines/cpu_math/tensor_types.h"
#include "stt/engines/whisper_ggml/model_writer.h"

namespace wim_dax::stt::engines::whisper_ggml {

using cpu_math::dequantize;
using cpu_math::float_to_half;
using cpu_math::half_to_float;
using cpu_math::storage_bytes;
using cpu_math::TensorType;
using cpu_math::type_info;
namespace {

// A half has a sign bit, 5 exponent bits with a bias of 15 and 10 fraction bits: 0x3555 has
// exponent 13 and fraction 341, so it is 2^-2 * (1 + 341/1024) = 0.333251953125.
TEST(WhisperTensorTypes, ConvertsHalvesBothWays) {
    struct Case {
        uint16_t half;
        float value;
    };
    const Case exact[] = {{0x3C00, 1.0f},
                          {0xC000, -2.0f},
                          {0x0000, 0.0f},
                          {0x8000, -0.0f},
                          {0x7BFF, 65504.0f},
                          {0x0001, std::ldexp(1.0f, -24)},
                          {0x03FF, std::ldexp(1023.0f, -24)},
                          {0x7C00, INFINITY},
                          {0x3555, 0.333251953125f}};
    for (const auto& c : exact) {
        // Floats compare 0.0 and -0.0 as equal, so this direction cannot tell the two zeros apart;
        // the next one can, as it compares bits and wants 0x8000.
        EXPECT_EQ(half_to_float(c.half), c.value) << std::hex << c.half;
        EXPECT_EQ(float_to_half(c.value), c.half) << c.value;
    }
    // NaN equals nothing, itself included, so it cannot sit in the table.
    EXPECT_TRUE(std::isnan(half_to_float(0x7E00)));
    // 1 + 2^-11 lies midway between 0x3C00 and 0x3C01, and 1 + 3 * 2^-11 midway between 0x3C01 and
    // 0x3C02. The even code wins both times, so one tie rounds down and the other up.
    EXPECT_EQ(float_to_half(1.0f + std::ldexp(1.0f, -11)), 0x3C00) << "a tie goes to even";
    EXPECT_EQ(float_to_half(1.0f + 3 * std::ldexp(1.0f, -11)), 0x3C02) << "a tie goes to even";
    // The largest finite half is 65504; from 65520 up, rounding gives infinity.
    EXPECT_EQ(float_to_half(70000.0f), 0x7C00) << "too large";
    // Below 2^-25, half of the smallest subnormal, the nearest half is zero.
    EXPECT_EQ(float_to_half(1e-8f), 0x0000) << "too small";
    // This is 1.5 steps of 2^-24, a tie between codes 1 and 2 that goes to the even 2.
    EXPECT_EQ(float_to_half(std::ldexp(3.0f, -25)), 0x0002) << "subnormal, rounded";
}

// Bytes not listed stay zero, and a zero code still has a value: in q4_0 it expands to -8 times
// the scale. Offsets must be below `size`, as they are not checked.
std::vector<std::byte> block(std::initializer_list<std::pair<std::size_t, uint8_t>> bytes,
                             std::size_t size) {
    std::vector<std::byte> b(size, std::byte{0});
    for (const auto& [at, value] : bytes) {
        b[at] = static_cast<std::byte>(value);
    }
    return b;
}

struct BlockCase {
    const char* name;
    TensorType type;
    std::vector<std::byte> bytes;
    std::vector<std::pair<int, float>> expected;  // element and value
};

class WhisperBlockLayout : public ::testing::TestWithParam<BlockCase> {};

// Exact equality works because the scales and minimums are short binary fractions. In the q4_0
// case, bytes 0 and 1 hold the scale as a little-endian half, 0x3800 = 0.5; byte 2 is 0x21, so
// element 0 is (1 - 8) * 0.5 = -3.5 and element 16 is (2 - 8) * 0.5 = -3.
TEST_P(WhisperBlockLayout, ExpandsHandMadeBlocks) {
    const auto& c = GetParam();
    const auto& info = type_info(c.type);
    ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(info.block_bytes));
    std::vector<float> values(static_cast<std::size_t>(info.block_size));
    dequantize(c.type, c.bytes.data(), values.data(), info.block_size);
    for (const auto& [element, value] : c.expected) {
        EXPECT_EQ(values[static_cast<std::size_t>(element)], value) << "element " << element;
    }
}

// In q5_K an element is code * scale * d - min * dmin. Element 0 has low bits 3 and its fifth bit
// set, so 19 * 2 - 4 * 0.5 = 36. Element 160, in sub-block 5, has code 7 + 16 = 23, so 23 * 37 -
// 19 * 0.5 = 841.5. That scale is 5 from the low nibble of byte 13 plus 2 << 4 from the top of
// byte 5; the minimum is 3 from the high nibble plus 1 << 4 from byte 9.
INSTANTIATE_TEST_SUITE_P(
    Types, WhisperBlockLayout,
    ::testing::Values(
        // scale 0.5; low nibbles are elements 0-15, high nibbles 16-31, offset by 8
        BlockCase{"q4_0",
                  TensorType::Q4_0,
                  block({{1, 0x38}, {2, 0x21}, {3, 0x88}}, 18),
                  {{0, -3.5f}, {16, -3.0f}, {1, 0.0f}, {17, 0.0f}, {2, -4.0f}}},
        // scale 0.5, minimum -1
        BlockCase{"q4_1",
                  TensorType::Q4_1,
                  block({{1, 0x38}, {3, 0xBC}, {4, 0x21}}, 20),
                  {{0, -0.5f}, {16, 0.0f}, {1, -1.0f}}},
        // scale 1; the fifth bits of elements 0 and 16 are set; offset by 16
        BlockCase{"q5_0",
                  TensorType::Q5_0,
                  block({{1, 0x3C}, {2, 0x01}, {4, 0x01}, {6, 0x21}}, 22),
                  {{0, 1.0f}, {16, 2.0f}, {1, -16.0f}}},
        // scale 1, minimum 0.5; the fifth bit of element 1
        BlockCase{"q5_1",
                  TensorType::Q5_1,
                  block({{1, 0x3C}, {3, 0x38}, {4, 0x02}, {9, 0x03}}, 24),
                  {{1, 19.5f}, {0, 0.5f}, {17, 0.5f}}},
        // scale 0.25, signed bytes
        BlockCase{"q8_0",
                  TensorType::Q8_0,
                  block({{1, 0x34}, {2, 0xFC}, {33, 0x7F}}, 34),
                  {{0, -1.0f}, {31, 31.75f}, {1, 0.0f}}},
        // d 1, dmin 0.5; sub-block 0 scale 2 min 4, sub-block 5 scale 37 min 19 (split bits)
        BlockCase{"q5_K",
                  TensorType::Q5_K,
                  block({{1, 0x3C},
                         {3, 0x38},
                         {4, 2},
                         {8, 4},
                         {5, 2 << 6},
                         {9, 1 << 6},
                         {13, 0x35},
                         {16, 0x21},
                         {48, 0x03},
                         {48 + 64, 0x70}},
                        176),
                  {{0, 36.0f}, {160, 841.5f}, {32, 0.0f}, {1, -2.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A round trip alone would miss a layout mistake made alike in writing and reading, which the
// hand-made blocks catch. The 512 values fill whole blocks of every type: 16 of 32 elements, or 2
// of 256 for q5_K.
TEST(WhisperTensorTypes, QuantisedRowsStayCloseToTheirValues) {
    std::vector<float> values(512);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] =
            std::sin(0.37f * static_cast<float>(i)) * (1.0f + 0.01f * static_cast<float>(i % 7));
    }
    // Each bound is the largest absolute error allowed, for values that stay within about 1.06 of
    // zero.
    const std::pair<TensorType, float> types[] = {
        {TensorType::F16, 1e-3f},  {TensorType::Q8_0, 0.01f}, {TensorType::Q5_0, 0.06f},
        {TensorType::Q5_1, 0.04f}, {TensorType::Q4_0, 0.13f}, {TensorType::Q4_1, 0.08f},
        {TensorType::Q5_K, 0.05f}};
    for (const auto& [type, bound] : types) {
        const auto stored = test::quantize(type, values);
        ASSERT_EQ(stored.size(), storage_bytes(type, 512));
        std::vector<float> back(512);
        dequantize(type, stored.data(), back.data(), 512);
        float worst = 0.0f;
        for (std::size_t i = 0; i < values.size(); ++i) {
            worst = std::max(worst, std::abs(back[i] - values[i]));
        }
        EXPECT_LT(worst, bound) << type_info(type).name;
    }
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper_ggml
