#pragma once

// The inner loops of the matrix products are compiled without AddressSanitizer's check of every
// load, which made each sanitised decode four times slower; their fronts check the whole ranges
// a call reads and writes once instead (the ends of the weights), so a wrong size or stride is
// still reported there.

#include <cstddef>
#include <cstdint>

namespace wim_dax::stt::engines::cpu_math {

// `rows` rows of `row_bytes` bytes, `stride` bytes apart from `data`: in the sanitised build, a
// byte of them outside memory the program holds is reported with `what` and ends the program.
// Elsewhere it does nothing.
void check_rows(const void* data, int64_t rows, std::size_t row_bytes, std::size_t stride,
                const char* what);
// The first and the last byte of `bytes` from `data`: for weights, which a product with one row
// of A reads whole, and whose every byte checked each time cost as much as the product.
void check_ends(const void* data, std::size_t bytes, const char* what);

}  // namespace wim_dax::stt::engines::cpu_math
