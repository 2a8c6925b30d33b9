#pragma once

// What the one-transcription programs run by the real-model benchmark scripts share: a failure
// said on standard error, and the process's peak resident memory for their JSON answer.

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

namespace wim_dax::bench {

inline double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

inline int fail(const std::string& message) {
    fmt::print(stderr, "{}\n", message);
    return 1;
}

}  // namespace wim_dax::bench
