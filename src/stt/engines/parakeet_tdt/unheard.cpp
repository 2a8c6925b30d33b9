#include "stt/engines/parakeet_tdt/unheard.h"

#include <algorithm>

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr std::size_t kSpan = 1600;        // 0.1 s, the sound whose loudness is judged
constexpr double kLoudFraction = 1e-3;     // of the loudest span's power: 30 dB below it
constexpr std::size_t kLeastGap = 20;      // spans between two tokens that may hide speech, 2 s
constexpr std::size_t kLeastUnheard = 10;  // spans: a second of loud sound without a token
// A word goes on at most this long after its token was emitted, and begins at most this long
// before the next one: the stretch begins and ends in the quietest span within that reach.
constexpr std::size_t kWordReach = 10;

std::vector<double> span_powers(std::span<const float> samples) {
    std::vector<double> powers(samples.size() / kSpan);
    for (std::size_t s = 0; s < powers.size(); ++s) {
        for (std::size_t i = s * kSpan; i < (s + 1) * kSpan; ++i) {
            powers[s] += static_cast<double>(samples[i]) * samples[i];
        }
    }
    return powers;
}

std::size_t quietest(const std::vector<double>& powers, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(
        std::min_element(powers.begin() + static_cast<std::ptrdiff_t>(from),
                         powers.begin() + static_cast<std::ptrdiff_t>(to)) -
        powers.begin());
}

}  // namespace

std::vector<Stretch> unheard_stretches(std::span<const float> samples,
                                       std::span<const float> token_seconds) {
    const auto powers = span_powers(samples);
    if (powers.empty() || token_seconds.empty()) {
        return {};
    }
    const double loud = *std::max_element(powers.begin(), powers.end()) * kLoudFraction;
    // The spans between tokens, the piece's edges standing as tokens with no word.
    std::vector<std::size_t> marks{0};
    for (const float seconds : token_seconds) {
        marks.push_back(std::min(powers.size(), static_cast<std::size_t>(seconds * 10.0f)));
    }
    marks.push_back(powers.size());
    std::vector<Stretch> stretches;
    for (std::size_t m = 0; m + 1 < marks.size(); ++m) {
        const bool first = m == 0;
        const bool last = m + 2 == marks.size();
        if (marks[m + 1] - marks[m] < kLeastGap) {
            continue;
        }
        const std::size_t begin =
            first ? 0 : quietest(powers, marks[m], std::min(marks[m] + kWordReach, marks[m + 1]));
        const std::size_t end =
            last ? powers.size()
                 : quietest(powers, std::max(marks[m + 1] - kWordReach, begin), marks[m + 1]) + 1;
        const auto unheard = std::count_if(powers.begin() + static_cast<std::ptrdiff_t>(begin),
                                           powers.begin() + static_cast<std::ptrdiff_t>(end),
                                           [loud](double power) { return power > loud; });
        if (static_cast<std::size_t>(unheard) >= kLeastUnheard) {
            stretches.push_back({begin * kSpan, last ? samples.size() : end * kSpan});
        }
    }
    return stretches;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
