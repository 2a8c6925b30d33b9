#pragma once

// Buffers that the kernel may back with 2 MiB pages. A decoder step streams tens of megabytes of
// weights and cross-attention keys; with 4 KiB pages nearly every page it reads misses the
// processor's address cache.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace wim_dax::stt::engines::cpu_math {

struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

// `bytes` bytes on a 2 MiB boundary, or null when there is not enough memory. Only the whole
// 2 MiB pages inside them are offered for large pages, so nothing past `bytes` becomes resident.
// Released with std::free.
std::byte* allocate_large_pages(std::size_t bytes);

template <class T>
using LargePageBuffer = std::unique_ptr<T[], FreeMemory>;

// `count` values' room from allocate_large_pages, uninitialised; throws std::bad_alloc when there
// is not enough memory.
template <class T>
LargePageBuffer<T> allocate_large_page_buffer(std::size_t count) {
    LargePageBuffer<T> buffer(reinterpret_cast<T*>(allocate_large_pages(count * sizeof(T))));
    if (!buffer) {
        throw std::bad_alloc();
    }
    return buffer;
}

}  // namespace wim_dax::stt::engines::cpu_math
