#pragma once

// One capture's recognised pieces ranked for a prompt: high on the screen, near the centre,
// confident and sharing words with other pieces first; duplicates dropped, cut to a word budget.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen_context/capture_payload.h"
#include "screen_context/screen_context_snapshot.h"

namespace wim_dax::screen_context {

// Runs of alphanumeric characters of at least 4 bytes, ASCII letters lower-cased.
std::vector<std::string> significant_words(std::string_view text);

std::vector<ContextSnippet> rank_snippets(const std::vector<NativeScreenContextSnippet>& raw,
                                          std::uint32_t token_budget);

}  // namespace wim_dax::screen_context
