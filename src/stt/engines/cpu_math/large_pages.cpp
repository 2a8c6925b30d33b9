#include "stt/engines/cpu_math/large_pages.h"

#include <sys/mman.h>

#include <algorithm>

namespace wim_dax::stt::engines::cpu_math {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

std::byte* allocate_large_pages(std::size_t bytes) {
    const std::size_t rounded =
        (std::max<std::size_t>(bytes, 1) + kLargePage - 1) / kLargePage * kLargePage;
    auto* data = static_cast<std::byte*>(std::aligned_alloc(kLargePage, rounded));
    if (data != nullptr && bytes >= kLargePage) {
        // Only advice: where large pages are off, the buffer keeps small ones.
        (void)madvise(data, bytes / kLargePage * kLargePage, MADV_HUGEPAGE);
    }
    return data;
}

}  // namespace wim_dax::stt::engines::cpu_math
