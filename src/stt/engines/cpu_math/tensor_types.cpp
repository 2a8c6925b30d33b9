/*
 * Turns stored tensor data into f32 and converts single values between half and float. For the
 * plain types dequantize copies or widens value by value; for the others it steps through whole
 * blocks, using the sizes in kTypeInfos, and hands each one to the helper for its layout. The
 * helpers read their scales through half_to_float and check no bounds, so the caller must supply
 * complete blocks and room for their output. No state is kept between calls.
 */
#include "stt/engines/cpu_math/tensor_types.h"

#include <bit>
#include <cstring>

namespace wim_dax::stt::engines::cpu_math {

namespace {

float read_half(const std::byte* p) {
    uint16_t h;
    // Copied rather than cast, as a field inside a block need not be aligned. The bytes are taken
    // in the machine's own order.
    std::memcpy(&h, p, sizeof h);
    return half_to_float(h);
}

uint32_t read_u32(const std::byte* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

const uint8_t* bytes(const std::byte* p) {
    return reinterpret_cast<const uint8_t*>(p);
}

// Blocks of 32 with 4-bit values: low nibbles are elements 0-15, high nibbles 16-31.
void dequantize_q4(const std::byte* block, float* out, bool with_min) {
    const float d = read_half(block);
    // Without a stored minimum the range is centred by a fixed offset: with d = 0.5, nibble 0
    // gives -4, 8 gives 0 and 15 gives 3.5.
    const float m = with_min ? read_half(block + 2) : -8.0f * d;
    const uint8_t* qs = bytes(block + (with_min ? 4 : 2));
    for (int j = 0; j < 16; ++j) {
        out[j] = static_cast<float>(qs[j] & 0x0F) * d + m;
        out[j + 16] = static_cast<float>(qs[j] >> 4) * d + m;
    }
}

// As q4, with a fifth bit per element kept in a 32-bit mask.
void dequantize_q5(const std::byte* block, float* out, bool with_min) {
    const float d = read_half(block);
    const float m = with_min ? read_half(block + 2) : -16.0f * d;
    const std::byte* rest = block + (with_min ? 4 : 2);
    const uint32_t qh = read_u32(rest);
    const uint8_t* qs = bytes(rest + 4);
    for (int j = 0; j < 16; ++j) {
        // A set mask bit adds 16 to its element's nibble: nibble 3 becomes 19, which with d = 0.5
        // and no stored minimum gives 1.5.
        const uint32_t hi0 = ((qh >> j) & 1u) << 4;
        const uint32_t hi1 = ((qh >> (j + 16)) & 1u) << 4;
        out[j] = static_cast<float>((qs[j] & 0x0Fu) | hi0) * d + m;
        out[j + 16] = static_cast<float>((qs[j] >> 4) | hi1) * d + m;
    }
}

void dequantize_q8_0(const std::byte* block, float* out) {
    const float d = read_half(block);
    // Read as signed bytes, so zero is exact and no offset is needed.
    const auto* qs = reinterpret_cast<const int8_t*>(block + 2);
    for (int j = 0; j < 32; ++j) {
        out[j] = static_cast<float>(qs[j]) * d;
    }
}

// Super-blocks of 256: eight sub-blocks of 32 with their own scale and minimum.
void dequantize_q5_k(const std::byte* block, float* out) {
    const float d = read_half(block);
    const float dmin = read_half(block + 2);
    // The 176 bytes are two halves, 12 bytes of packed scales and minimums, 32 bytes of fifth
    // bits, then 128 bytes of nibbles.
    const uint8_t* scales = bytes(block + 4);
    const uint8_t* qh = bytes(block + 16);
    const uint8_t* ql = bytes(block + 48);
    uint8_t high_low = 1;
    uint8_t high_high = 2;
    // Each pass writes two sub-blocks, one from the low and one from the high nibbles of the same
    // 32 bytes. qh stays put, because each of its bytes serves all four passes: the masks move
    // from bits 0 and 1 to bits 6 and 7.
    for (int chunk = 0; chunk < 4; ++chunk) {
        uint8_t sc;
        uint8_t mn;
        q5_k_scale_and_min(2 * chunk, scales, sc, mn);
        const float d1 = d * sc;
        const float m1 = dmin * mn;
        q5_k_scale_and_min(2 * chunk + 1, scales, sc, mn);
        const float d2 = d * sc;
        const float m2 = dmin * mn;
        for (int l = 0; l < 32; ++l) {
            const int v = (ql[l] & 0x0F) + ((qh[l] & high_low) ? 16 : 0);
            // The minimum is subtracted here, where the q4 and q5 blocks add theirs.
            out[l] = d1 * static_cast<float>(v) - m1;
        }
        for (int l = 0; l < 32; ++l) {
            const int v = (ql[l] >> 4) + ((qh[l] & high_high) ? 16 : 0);
            out[32 + l] = d2 * static_cast<float>(v) - m2;
        }
        out += 64;
        ql += 32;
        high_low = static_cast<uint8_t>(high_low << 2);
        high_high = static_cast<uint8_t>(high_high << 2);
    }
}

}  // namespace

// An unknown number must be caught here, since type_info answers with the f32 entry for a type it
// does not find.
std::optional<TypeInfo> find_type(int32_t stored) {
    for (const auto& type : kTypeInfos) {
        if (static_cast<int32_t>(type.type) == stored) {
            return type;
        }
    }
    return std::nullopt;
}

float half_to_float(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0x1F) {
        // Infinity has a zero mantissa and stays infinite; a NaN keeps its mantissa bits.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // The exponent biases are 127 and 15, hence 112: 0x3C00 has exponent 15, which becomes
        // 127, giving 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal half: normalise it for the wider exponent.
        uint32_t shift = 0;
        // Ends because the mantissa is not zero here. For 0x0001 it shifts ten times, giving
        // exponent 103, which is 2^-24.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            ++shift;
        }
        bits = sign | ((113 - shift) << 23) | ((mantissa & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(bits);
}

uint16_t float_to_half(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t abs = bits & 0x7FFFFFFFu;
    if (abs >= 0x7F800000u) {
        // Every NaN becomes a quiet one with its sign kept and its other mantissa bits dropped.
        return static_cast<uint16_t>(sign | 0x7C00u | (abs > 0x7F800000u ? 0x200u : 0u));
    }
    if (abs >= 0x477FF000u) {  // rounds past the largest half
        return static_cast<uint16_t>(sign | 0x7C00u);
    }
    if (abs < 0x38800000u) {  // below the smallest normal half: the result is subnormal or 0
        const float magnitude = std::bit_cast<float>(abs);
        // Adding 0.5 moves the value's bits into the low mantissa bits, rounded to even.
        const uint32_t shifted = std::bit_cast<uint32_t>(magnitude + 0.5f) - 0x3F000000u;
        return static_cast<uint16_t>(sign | shifted);
    }
    // The 13 dropped bits round up when they exceed half, or equal it and the kept mantissa is
    // odd. The constant is 0xFFF less 112 << 23, modulo 2^32; a carry out of the mantissa
    // correctly raises the exponent.
    const uint32_t odd = (abs >> 13) & 1u;
    const uint32_t rounded = abs + 0xC8000FFFu + odd;  // rebias the exponent and round
    return static_cast<uint16_t>(sign | (rounded >> 13));
}

void dequantize(TensorType type, const std::byte* src, float* dst, int64_t n) {
    const auto& info = type_info(type);
    switch (type) {
        case TensorType::F32:
            std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));
            return;
        case TensorType::F16:
            for (int64_t i = 0; i < n; ++i) {
                dst[i] = read_half(src + 2 * i);
            }
            return;
        default:
            break;
    }
    // Elements after the last whole block are not written. For q4_0 and n = 64, the second block
    // is read from byte 18 and written from dst + 32.
    for (int64_t b = 0; b < n / info.block_size; ++b) {
        const std::byte* block = src + b * info.block_bytes;
        float* out = dst + b * info.block_size;
        switch (type) {
            case TensorType::Q4_0:
                dequantize_q4(block, out, false);
                break;
            case TensorType::Q4_1:
                dequantize_q4(block, out, true);
                break;
            case TensorType::Q5_0:
                dequantize_q5(block, out, false);
                break;
            case TensorType::Q5_1:
                dequantize_q5(block, out, true);
                break;
            case TensorType::Q8_0:
                dequantize_q8_0(block, out);
                break;
            case TensorType::Q5_K:
                dequantize_q5_k(block, out);
                break;
            default:
                break;
        }
    }
}

}  // namespace wim_dax::stt::engines::cpu_math
