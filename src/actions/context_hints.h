#pragma once

// The rules every recognition hint term passes: screen text is untrusted, so addresses,
// instruction words and chat-template tokens never reach a model prompt.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::actions {

inline constexpr std::size_t kMaxHintTerms = 40;
inline constexpr std::size_t kHintTokenBudget = 96;

// The hint list of one dictation.
struct HintList {
    std::vector<std::string> terms;
    std::set<std::string> lowered;
    std::size_t budget_used = 0;
};

void add_hint_term(HintList& hints, std::string_view candidate);

// Screen words with their edge punctuation removed ("-", ".", "/" and "_" are kept).
std::vector<std::string> hint_tokens(std::string_view text);

// Lower-cased token to its number of occurrences among all screen tokens.
using HintCounts = std::map<std::string, std::size_t, std::less<>>;

// Names, identifiers and words seen more than once, in order.
std::vector<std::string> select_hint_candidates(const std::vector<std::vector<std::string>>& lists,
                                                const HintCounts& counts);

bool is_valid_hint_term(std::string_view text);

}  // namespace wim_dax::actions
