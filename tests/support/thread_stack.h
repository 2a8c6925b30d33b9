#pragma once

// The stack size of the calling thread, as the system reports it; 0 when it cannot tell.

#include <pthread.h>

#include <cstddef>

namespace wim_dax::test {

inline std::size_t own_stack_size() {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

}  // namespace wim_dax::test
