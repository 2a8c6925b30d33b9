#pragma once

// Single-precision matrix products of row-major matrices through OpenBLAS, which runs on the
// calling thread: the model splits its work over its own threads.

#include <cstdint>

namespace wim_dax::stt::engines::cpu_math::blas {

// c = alpha * a * b^T + beta * c, with a m x k, b n x k and c m x n.
void gemm_nt(int64_t m, int64_t n, int64_t k, float alpha, const float* a, int64_t lda,
             const float* b, int64_t ldb, float beta, float* c, int64_t ldc);

// c = alpha * a * b + beta * c, with a m x k, b k x n and c m x n.
void gemm_nn(int64_t m, int64_t n, int64_t k, float alpha, const float* a, int64_t lda,
             const float* b, int64_t ldb, float beta, float* c, int64_t ldc);

// Lets OpenBLAS use this many threads of its own (the model keeps it at 1).
void set_threads(int n_threads);

}  // namespace wim_dax::stt::engines::cpu_math::blas
