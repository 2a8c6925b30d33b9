/*
 * Reads and narrows the calling thread's processor mask through the Linux affinity calls, where
 * pid 0 means the caller.
 */
#include "platform/threads/cpu_affinity.h"

#include <sched.h>

namespace wim_dax::threads {

std::vector<int> allowed_cpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return cpus;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpus.push_back(cpu);
        }
    }
    return cpus;
}

bool keep_to_cpu(int cpu) {
    // The mask has room for 0 to CPU_SETSIZE - 1 only, so other indexes fail before it is built.
    if (cpu < 0 || cpu >= CPU_SETSIZE) {
        return false;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace wim_dax::threads
