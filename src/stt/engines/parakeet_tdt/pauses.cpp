#include "stt/engines/parakeet_tdt/pauses.h"

#include <algorithm>

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr std::size_t kStep = 160;  // 10 ms between the spans compared
// A span counts as pause when it is at most this many times as loud as the quietest one: the
// hiss of a room varies less than that, speech far more.
constexpr double kPauseRatio = 2.0;
constexpr double kSilentPower = 1e-10;  // per sample; digital silence

// The power of each span of `quiet` samples in [from, to), one every kStep samples.
std::vector<double> span_powers(std::span<const float> samples, std::size_t from, std::size_t to,
                                std::size_t quiet) {
    std::vector<double> powers;
    for (std::size_t start = from; start + quiet <= to; start += kStep) {
        double power = 0.0;
        for (std::size_t i = start; i < start + quiet; ++i) {
            power += static_cast<double>(samples[i]) * samples[i];
        }
        powers.push_back(power);
    }
    return powers;
}

// The middle of the longest pause in [from, to), so that a piece ends inside a silence with
// half of it on either side, not just after the last word of the quietest moment's sentence.
std::size_t middle_of_longest_pause(std::span<const float> samples, std::size_t from,
                                    std::size_t to, std::size_t quiet) {
    const auto powers = span_powers(samples, from, to, quiet);
    if (powers.empty()) {
        return to;
    }
    const double limit = std::max(*std::min_element(powers.begin(), powers.end()) * kPauseRatio,
                                  kSilentPower * static_cast<double>(quiet));
    std::size_t best = 0;
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < powers.size();) {
        std::size_t j = i;
        while (j < powers.size() && powers[j] <= limit) {
            ++j;
        }
        if (j - i > best_length) {
            best = i;
            best_length = j - i;
        }
        i = std::max(j, i + 1);
    }
    // The spans best .. best + best_length - 1 cover this stretch.
    const std::size_t first = from + best * kStep;
    const std::size_t last = from + (best + best_length - 1) * kStep + quiet;
    return (first + last) / 2;
}

}  // namespace

std::vector<std::size_t> piece_ends(std::span<const float> samples, const PieceLimits& limits) {
    std::vector<std::size_t> ends;
    std::size_t begin = 0;
    while (samples.size() - begin > limits.longest) {
        const std::size_t to = begin + limits.longest;
        const std::size_t end =
            middle_of_longest_pause(samples, to - limits.search, to, limits.quiet);
        ends.push_back(end);
        begin = end;
    }
    ends.push_back(samples.size());
    return ends;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
