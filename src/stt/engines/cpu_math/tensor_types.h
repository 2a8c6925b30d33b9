#pragma once

// Element types of ggml model files: their block layout and their conversion to f32.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace wim_dax::stt::engines::cpu_math {

// The numbers are those stored in the files.
enum class TensorType : int32_t {
    F32 = 0,
    F16 = 1,
    Q4_0 = 2,
    Q4_1 = 3,
    Q5_0 = 6,
    Q5_1 = 7,
    Q8_0 = 8,
    Q5_K = 13,
};

struct TypeInfo {
    TensorType type;
    std::string_view name;
    int64_t block_size;   // elements per block
    int64_t block_bytes;  // bytes per block
};

inline constexpr std::array<TypeInfo, 8> kTypeInfos{{
    {TensorType::F32, "f32", 1, 4},
    {TensorType::F16, "f16", 1, 2},
    {TensorType::Q4_0, "q4_0", 32, 18},
    {TensorType::Q4_1, "q4_1", 32, 20},
    {TensorType::Q5_0, "q5_0", 32, 22},
    {TensorType::Q5_1, "q5_1", 32, 24},
    {TensorType::Q8_0, "q8_0", 32, 34},
    {TensorType::Q5_K, "q5_K", 256, 176},
}};

// The type a file's number stands for, or nothing when this reader does not know it.
std::optional<TypeInfo> find_type(int32_t stored);

constexpr const TypeInfo& type_info(TensorType type) {
    for (const auto& info : kTypeInfos) {
        if (info.type == type) {
            return info;
        }
    }
    return kTypeInfos[0];
}

// Whether the type is stored value by value rather than in blocks.
constexpr bool is_plain(TensorType type) {
    return type == TensorType::F32 || type == TensorType::F16;
}

// Bytes taken by `n` elements, `n` a multiple of the block size. A count read from a file may be
// anything: a negative one, or one whose bytes a size_t cannot count, gives SIZE_MAX, more than
// any file or memory holds, so that the reader's next check of it against the file fails.
constexpr std::size_t storage_bytes(TensorType type, int64_t n) {
    constexpr auto kMost = std::numeric_limits<std::size_t>::max();
    const auto& info = type_info(type);
    if (n < 0) {
        return kMost;
    }
    const auto blocks = static_cast<std::size_t>(n / info.block_size);
    const auto block_bytes = static_cast<std::size_t>(info.block_bytes);
    return blocks > kMost / block_bytes ? kMost : blocks * block_bytes;
}

float half_to_float(uint16_t half);
// Rounds to the nearest half, ties to even.
uint16_t float_to_half(float value);

// The six-bit scale and minimum of sub-block j (of 8) of a q5_K super-block, from its 12 packed
// bytes. Inline: the row kernels take it eight times a super-block.
inline void q5_k_scale_and_min(int j, const uint8_t* packed, uint8_t& scale, uint8_t& min) {
    if (j < 4) {
        scale = packed[j] & 63;
        min = packed[j + 4] & 63;
        return;
    }
    scale = (packed[j + 4] & 0x0F) | ((packed[j - 4] >> 6) << 4);
    min = (packed[j + 4] >> 4) | ((packed[j] >> 6) << 4);
}

// A tensor as stored: ne[0] is the length of a row, the other dimensions count rows.
struct TensorView {
    TensorType type = TensorType::F32;
    std::array<int64_t, 4> ne{1, 1, 1, 1};
    const std::byte* data = nullptr;

    int64_t row_length() const { return ne[0]; }
    int64_t rows() const { return ne[1] * ne[2] * ne[3]; }
    std::size_t row_bytes() const { return storage_bytes(type, ne[0]); }
    std::size_t bytes() const { return row_bytes() * static_cast<std::size_t>(rows()); }
    const std::byte* row(int64_t i) const {
        return data + static_cast<std::size_t>(i) * row_bytes();
    }
};

// Converts `n` elements stored at `src` (a multiple of the block size) to f32.
void dequantize(TensorType type, const std::byte* src, float* dst, int64_t n);

// Calls f with the type as a compile-time constant: std::integral_constant<TensorType, type>.
template <class F>
void with_type(TensorType type, F&& f) {
    using T = TensorType;
    switch (type) {
        case T::F32:
            return f(std::integral_constant<T, T::F32>{});
        case T::F16:
            return f(std::integral_constant<T, T::F16>{});
        case T::Q4_0:
            return f(std::integral_constant<T, T::Q4_0>{});
        case T::Q4_1:
            return f(std::integral_constant<T, T::Q4_1>{});
        case T::Q5_0:
            return f(std::integral_constant<T, T::Q5_0>{});
        case T::Q5_1:
            return f(std::integral_constant<T, T::Q5_1>{});
        case T::Q8_0:
            return f(std::integral_constant<T, T::Q8_0>{});
        case T::Q5_K:
            return f(std::integral_constant<T, T::Q5_K>{});
    }
}

}  // namespace wim_dax::stt::engines::cpu_math
