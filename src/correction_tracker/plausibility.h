#pragma once

// Whether an (original, corrected) pair looks like the repair of a recognition error (a
// misheard word, a wrong letter, letter case, spacing, a spoken symbol) rather than a rewrite,
// and how sure that is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::correction_tracker {

struct TextProfile {
    std::vector<std::string> words;  // alphanumerics of each white-space piece, lower-cased
    std::string spaced;
    std::string compact;
    std::string symbolic;  // alphanumerics and - . / @ \ _ in order, lower-cased
    std::size_t word_count = 0;
    bool has_digit = false;
};

// None when the phrase holds no letter.
std::optional<TextProfile> profile_text(std::string_view phrase);

// The score in [0, 1] of a plausible correction; none for a pair that is not one. A pair whose
// marks before its first letter or digit or after its last differ is none (unless the corrected
// phrase spells the original's spoken symbols): the dictionary matches a phrase without them and
// keeps the text's own, so the corrected phrase's would land wherever the phrase is said.
std::optional<double> plausibility_score(std::string_view original, std::string_view corrected);

struct LearnedPair {
    std::string original;
    std::string corrected;
    bool operator==(const LearnedPair&) const = default;
};

// The pair as a learned correction applies it: trimmed, without the marks around it that both
// phrases share ("teh." to "the." is "teh" to "the"), which belong to the text it is found in.
LearnedPair learned_pair(std::string_view original, std::string_view corrected);

}  // namespace wim_dax::correction_tracker
