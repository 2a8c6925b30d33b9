#pragma once

// Element types of ggml model files: their block layout and their conversion to f32.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wim_dax::stt::engines::whisper_ggml {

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

// The type a file's number stands for, or nothing when this reader does not know it.
std::optional<TypeInfo> find_type(int32_t stored);
const TypeInfo& type_info(TensorType type);

// Bytes taken by `n` elements, `n` a multiple of the block size.
std::size_t storage_bytes(TensorType type, int64_t n);

float half_to_float(uint16_t half);
// Rounds to the nearest half, ties to even.
uint16_t float_to_half(float value);

// Converts `n` elements stored at `src` (a multiple of the block size) to f32.
void dequantize(TensorType type, const std::byte* src, float* dst, int64_t n);

// Six-bit scale and minimum of sub-block j (of 8) of a q5_K super-block, from its 12 packed bytes.
inline void q5_k_scale_and_min(int j, const uint8_t* q, uint8_t& scale, uint8_t& min) {
    if (j < 4) {
        scale = q[j] & 63;
        min = q[j + 4] & 63;
        return;
    }
    scale = static_cast<uint8_t>((q[j + 4] & 0x0F) | ((q[j - 4] >> 6) << 4));
    min = static_cast<uint8_t>((q[j + 4] >> 4) | ((q[j] >> 6) << 4));
}

}  // namespace wim_dax::stt::engines::whisper_ggml
