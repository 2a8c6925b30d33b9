/*
 * Under AddressSanitizer, tests ranges for poisoned bytes and aborts at the first one found; in
 * other builds both checks are empty functions, so callers need no conditional code.
 */
#include "stt/engines/cpu_math/checked_ranges.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#endif

namespace wim_dax::stt::engines::cpu_math {

#if defined(__SANITIZE_ADDRESS__)
namespace {

[[noreturn]] void report(const void* bad, const char* what, int64_t row, int64_t rows) {
    std::fprintf(stderr, "%s: row %lld of %lld reaches outside its memory\n", what,
                 static_cast<long long>(row), static_cast<long long>(rows));
    __asan_describe_address(const_cast<void*>(bad));
    __sanitizer_print_stack_trace();
    std::abort();
}

}  // namespace

// Gaps between rows are not tested: 3 rows of 8 bytes with stride 16 cover bytes 0-7, 16-23 and
// 32-39. The region call returns the first poisoned address, or null when there is none.
void check_rows(const void* data, int64_t rows, std::size_t row_bytes, std::size_t stride,
                const char* what) {
    const auto* bytes = static_cast<const char*>(data);
    for (int64_t r = 0; r < rows; ++r) {
        const void* row = bytes + static_cast<std::size_t>(r) * stride;
        if (const void* bad = __asan_region_is_poisoned(const_cast<void*>(row), row_bytes)) {
            report(bad, what, r, rows);
        }
    }
}

// Zero bytes must return early, since bytes - 1 would wrap around. A bad end is reported as row 0
// of 1.
void check_ends(const void* data, std::size_t bytes, const char* what) {
    if (bytes == 0) {
        return;
    }
    const auto* first = static_cast<const char*>(data);
    for (const char* end : {first, first + bytes - 1}) {
        if (__asan_address_is_poisoned(end)) {
            report(end, what, 0, 1);
        }
    }
}
#else
void check_rows(const void*, int64_t, std::size_t, std::size_t, const char*) {}
void check_ends(const void*, std::size_t, const char*) {}
#endif

}  // namespace wim_dax::stt::engines::cpu_math
