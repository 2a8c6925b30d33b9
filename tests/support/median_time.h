#pragma once

// The middle of three runs' times, for a hang guard that one run held up by a loaded machine
// cannot break.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>

namespace wim_dax::test {

// Runs `once` three times and answers the middle of the times it reported; all three are printed
// so that a run's figures can be read from its output.
inline std::chrono::milliseconds median_of_three(
    const char* what, const std::function<std::chrono::milliseconds()>& once) {
    std::array<std::chrono::milliseconds, 3> times{};
    for (auto& time : times) {
        time = once();
    }
    std::ranges::sort(times);
    std::printf("%s: %lld, %lld, %lld ms\n", what, static_cast<long long>(times[0].count()),
                static_cast<long long>(times[1].count()), static_cast<long long>(times[2].count()));
    return times[1];
}

}  // namespace wim_dax::test
