/*
 * Passes row-major float products to cblas_sgemm, each entry point first making sure that OpenBLAS
 * has had its thread count set to one.
 */
#include "stt/engines/cpu_math/blas.h"

#include <cblas.h>

#include <mutex>

namespace wim_dax::stt::engines::cpu_math::blas {

namespace {

// call_once makes concurrent first callers wait until the count is set. As it runs just once,
// later products leave a count chosen through set_threads alone.
void single_threaded_once() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

// Sizes and strides have to fit in an int, as the cast does not test them.
int to_int(int64_t v) {
    return static_cast<int>(v);
}

}  // namespace

void gemm_nt(int64_t m, int64_t n, int64_t k, float alpha, const float* a, int64_t lda,
             const float* b, int64_t ldb, float beta, float* c, int64_t ldc) {
    single_threaded_once();
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, to_int(m), to_int(n), to_int(k), alpha, a,
                to_int(lda), b, to_int(ldb), beta, c, to_int(ldc));
}

void gemm_nn(int64_t m, int64_t n, int64_t k, float alpha, const float* a, int64_t lda,
             const float* b, int64_t ldb, float beta, float* c, int64_t ldc) {
    single_threaded_once();
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, to_int(m), to_int(n), to_int(k), alpha,
                a, to_int(lda), b, to_int(ldb), beta, c, to_int(ldc));
}

// The one-time setup is used up first; otherwise the first product afterwards would put the count
// back to 1.
void set_threads(int n_threads) {
    single_threaded_once();
    openblas_set_num_threads(n_threads);
}

}  // namespace wim_dax::stt::engines::cpu_math::blas
