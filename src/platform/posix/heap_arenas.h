#pragma once

// How many heaps the C library's allocator keeps for the process's threads.

#include <malloc.h>

namespace wim_dax::posix {

// glibc gives each thread that allocates a heap of its own, up to eight per core, and keeps what
// each holds once it is freed: the recogniser's workers, the servers and the pages' threads left
// about 70 MiB behind over twenty dictations. Two heaps serve this program's threads as quickly.
// Called before the first thread starts.
inline void limit_heap_arenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

}  // namespace wim_dax::posix
