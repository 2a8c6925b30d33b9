#pragma once

// Writing the block types of ggml model files, computed as ggml's reference quantisers compute
// them (float32 arithmetic, the same rounding), so that a file made here holds the bytes the
// upstream quantiser would write.

#include <cstddef>
#include <cstdint>

#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math {

// Stores `n` values (a multiple of the block size) of `src` as `type` at `dst`, which holds
// storage_bytes(type, n). F32, F16, Q4_0, Q4_1, Q5_0, Q5_1 and Q8_0.
void quantize_row(TensorType type, const float* src, int64_t n, std::byte* dst);

}  // namespace wim_dax::stt::engines::cpu_math
