/*
 * Encodes a row of floats as stored bytes: F32 and F16 value by value, the other types in blocks
 * of 32 through a writer chosen by type. A block writer puts down its half-float scale, and for
 * some types the minimum, then packs the levels right behind. Blocks share no state, so each
 * depends only on its own 32 values.
 */
#include "stt/engines/cpu_math/quantize.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace wim_dax::stt::engines::cpu_math {
namespace {

constexpr int kBlock = 32;

// Moves the caller's pointer past the two bytes written, so the block writers can go on to their
// levels from `out`.
void put_half(std::byte*& out, float value) {
    const uint16_t half = float_to_half(value);
    std::memcpy(out, &half, sizeof half);
    out += sizeof half;
}

// The value of largest magnitude, the first of them on a tie, with its sign.
float signed_absmax(const float* x) {
    float amax = 0.0f;
    float max = 0.0f;
    for (int j = 0; j < kBlock; ++j) {
        if (amax < std::fabs(x[j])) {
            amax = std::fabs(x[j]);
            max = x[j];
        }
    }
    return max;
}

// A scale of 0 comes from a block of zeros or, with range_of, of equal values. The inverse 0 then
// gives each value the same level instead of dividing by zero.
float inverse(float d) {
    return d != 0.0f ? 1.0f / d : 0.0f;
}

void block_q8_0(const float* x, std::byte* out) {
    float amax = 0.0f;
    for (int j = 0; j < kBlock; ++j) {
        amax = std::max(amax, std::fabs(x[j]));
    }
    // With a peak of 2.54 the scale is 0.02, and 1.0 is stored as 50.
    const float d = amax / 127.0f;
    const float id = inverse(d);
    put_half(out, d);
    for (int j = 0; j < kBlock; ++j) {
        const auto q = static_cast<int8_t>(std::roundf(x[j] * id));
        std::memcpy(out + j, &q, 1);
    }
}

// q4_0 and q5_0: a signed scale chosen so the largest magnitude maps to the lowest level.
void block_q4_0(const float* x, std::byte* out) {
    // If -4 is the peak, d is 0.5: -4 gives -8 + 8.5, level 0, and 1 gives 2 + 8.5, level 10,
    // which stands for (10 - 8) * 0.5. The cast truncates, so the extra 0.5 rounds. A +4 in that
    // block reaches 16.5, hence the clamp to 15.
    const float d = signed_absmax(x) / -8.0f;
    const float id = inverse(d);
    put_half(out, d);
    for (int j = 0; j < kBlock / 2; ++j) {
        const auto lo = std::min<int8_t>(15, static_cast<int8_t>(x[j] * id + 8.5f));
        const auto hi = std::min<int8_t>(15, static_cast<int8_t>(x[j + 16] * id + 8.5f));
        // Byte j holds value j in its low four bits and value j + 16 in its high four.
        out[j] = static_cast<std::byte>(lo | (hi << 4));
    }
}

void block_q5_0(const float* x, std::byte* out) {
    const float d = signed_absmax(x) / -16.0f;
    const float id = inverse(d);
    put_half(out, d);
    uint32_t qh = 0;
    // The word of fifth bits is stored ahead of the nibbles but is complete only after the loop,
    // so its four bytes are skipped here and filled last.
    std::byte* qs = out + sizeof qh;
    for (int j = 0; j < kBlock / 2; ++j) {
        const auto lo =
            static_cast<uint8_t>(std::min<int8_t>(31, static_cast<int8_t>(x[j] * id + 16.5f)));
        const auto hi =
            static_cast<uint8_t>(std::min<int8_t>(31, static_cast<int8_t>(x[j + 16] * id + 16.5f)));
        // Level 19 is binary 10011: 3 goes into the nibble and the top 1 into qh, at the value's
        // own index in the block.
        qs[j] = static_cast<std::byte>((lo & 0x0F) | ((hi & 0x0F) << 4));
        qh |= static_cast<uint32_t>((lo & 0x10u) >> 4) << j;
        qh |= static_cast<uint32_t>((hi & 0x10u) >> 4) << (j + 16);
    }
    std::memcpy(out, &qh, sizeof qh);
}

// q4_1 and q5_1: a scale and a minimum, the levels counted up from the minimum.
struct Range {
    float d;
    float id;
    float min;
};

// Writes scale and minimum and leaves `out` behind them. The levels are then computed from the
// unrounded floats returned, not from the halves stored.
Range range_of(const float* x, int levels, std::byte*& out) {
    float min = std::numeric_limits<float>::max();
    float max = -std::numeric_limits<float>::max();
    for (int j = 0; j < kBlock; ++j) {
        min = std::min(min, x[j]);
        max = std::max(max, x[j]);
    }
    const float d = (max - min) / static_cast<float>(levels);
    put_half(out, d);
    put_half(out, min);
    return {d, inverse(d), min};
}

void block_q4_1(const float* x, std::byte* out) {
    const Range r = range_of(x, 15, out);
    for (int j = 0; j < kBlock / 2; ++j) {
        // For values from -1 to 2 the scale is 0.2, so 0 becomes 1 / 0.2 + 0.5, truncated to level
        // 5.
        const auto lo = std::min<int8_t>(15, static_cast<int8_t>((x[j] - r.min) * r.id + 0.5f));
        const auto hi =
            std::min<int8_t>(15, static_cast<int8_t>((x[j + 16] - r.min) * r.id + 0.5f));
        out[j] = static_cast<std::byte>(lo | (hi << 4));
    }
}

void block_q5_1(const float* x, std::byte* out) {
    const Range r = range_of(x, 31, out);
    uint32_t qh = 0;
    std::byte* qs = out + sizeof qh;
    for (int j = 0; j < kBlock / 2; ++j) {
        // Subtracting the minimum keeps this from going below zero, and the block's maximum comes
        // to about 31.5, which truncates to 31.
        const auto lo = static_cast<uint8_t>((x[j] - r.min) * r.id + 0.5f);
        const auto hi = static_cast<uint8_t>((x[j + 16] - r.min) * r.id + 0.5f);
        qs[j] = static_cast<std::byte>((lo & 0x0F) | ((hi & 0x0F) << 4));
        qh |= static_cast<uint32_t>((lo & 0x10u) >> 4) << j;
        qh |= static_cast<uint32_t>((hi & 0x10u) >> 4) << (j + 16);
    }
    std::memcpy(out, &qh, sizeof qh);
}

using BlockWriter = void (*)(const float*, std::byte*);

BlockWriter block_writer(TensorType type) {
    switch (type) {
        case TensorType::Q4_0:
            return block_q4_0;
        case TensorType::Q4_1:
            return block_q4_1;
        case TensorType::Q5_0:
            return block_q5_0;
        case TensorType::Q5_1:
            return block_q5_1;
        case TensorType::Q8_0:
            return block_q8_0;
        default:
            return nullptr;
    }
}

}  // namespace

void quantize_row(TensorType type, const float* src, int64_t n, std::byte* dst) {
    if (type == TensorType::F32) {
        std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));
        return;
    }
    if (type == TensorType::F16) {
        for (int64_t i = 0; i < n; ++i) {
            const uint16_t half = float_to_half(src[i]);
            std::memcpy(dst + 2 * i, &half, sizeof half);
        }
        return;
    }
    const BlockWriter write = block_writer(type);
    assert(write != nullptr && "the converter asks only for the types it can write");
    const auto block_bytes = static_cast<std::size_t>(type_info(type).block_bytes);
    // Only whole blocks are written; values left over after the last one would be dropped, so n
    // must be a multiple of 32.
    for (int64_t i = 0; i < n / kBlock; ++i) {
        write(src + i * kBlock, dst + static_cast<std::size_t>(i) * block_bytes);
    }
}

}  // namespace wim_dax::stt::engines::cpu_math
