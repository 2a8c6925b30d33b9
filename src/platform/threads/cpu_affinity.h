#pragma once

// Which processors a thread runs on.

#include <vector>

namespace wim_dax::threads {

// The processors the calling thread may run on, in ascending order; empty when the system
// does not say.
std::vector<int> allowed_cpus();

// Keeps the calling thread on `cpu` alone from now on; false when the system refuses.
bool keep_to_cpu(int cpu);

}  // namespace wim_dax::threads
