#pragma once

// The user's edit of a pasted text as a word diff, and the candidate corrections in it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::correction_tracker {

struct DiffChange {
    enum class Kind { Equal, Deleted, Inserted };
    Kind kind = Kind::Equal;
    std::string_view token;
    bool operator==(const DiffChange&) const = default;
};

// Tokens are runs of white space and runs of everything else. A minimal edit until the
// deadline, the rest as one changed region after it; in each changed region the deletions come
// before the insertions. The views point into `before` and `after`.
std::vector<DiffChange> diff_words(std::string_view before, std::string_view after,
                                   std::chrono::steady_clock::duration deadline);

inline constexpr std::chrono::seconds kDiffDeadline{2};

struct CorrectionCandidate {
    std::string original;
    std::string corrected;
    std::optional<std::string> source_app;
    double confidence = 0.0;
    std::int64_t first_seen = 0;
    std::int64_t last_seen = 0;
    bool operator==(const CorrectionCandidate&) const = default;
};

// The plausible replacements of at most five words each, in text order, as learned pairs
// (plausibility.h). Letters typed on right after the inserted text's end are no replacement.
std::vector<CorrectionCandidate> extract_corrections(std::string_view inserted,
                                                     std::string_view final_text,
                                                     const std::optional<std::string>& source_app);

}  // namespace wim_dax::correction_tracker
