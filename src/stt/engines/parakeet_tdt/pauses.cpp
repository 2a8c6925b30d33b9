#include "stt/engines/parakeet_tdt/pauses.h"

#include <algorithm>
#include <limits>

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr std::size_t kStep = 160;  // 10 ms between the spans compared

// The middle of the quietest span of `limits.quiet` samples in [from, to).
std::size_t quietest(std::span<const float> samples, std::size_t from, std::size_t to,
                     std::size_t quiet) {
    double best = std::numeric_limits<double>::infinity();
    std::size_t at = to;
    for (std::size_t start = from; start + quiet <= to; start += kStep) {
        double power = 0.0;
        for (std::size_t i = start; i < start + quiet; ++i) {
            power += static_cast<double>(samples[i]) * samples[i];
        }
        if (power < best) {
            best = power;
            at = start + quiet / 2;
        }
    }
    return at;
}

}  // namespace

std::vector<std::size_t> piece_ends(std::span<const float> samples, const PieceLimits& limits) {
    std::vector<std::size_t> ends;
    std::size_t begin = 0;
    while (samples.size() - begin > limits.longest) {
        const std::size_t to = begin + limits.longest;
        const std::size_t end = quietest(samples, to - limits.search, to, limits.quiet);
        ends.push_back(end);
        begin = end;
    }
    ends.push_back(samples.size());
    return ends;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
