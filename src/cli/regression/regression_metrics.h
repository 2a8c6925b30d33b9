#pragma once

// How a transcript is measured against its reference, and the summary over all entries.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/regression/regression_records.h"

namespace wim_dax::cli::regression {

// Letters, numbers of every script and the ASCII apostrophe, lower-cased; everything else
// separates words.
std::vector<std::string> tokenize_for_wer(std::string_view text);

// The words joined by single spaces.
std::string normalize_for_match(std::string_view text);

// Word-level edit distance over the reference's word count; not capped at 1.
float word_error_rate(std::string_view reference, std::string_view hypothesis);

// The index of the `fraction` percentile among `count` sorted values (count > 0).
std::size_t percentile_index(std::size_t count, float fraction);

RegressionSummary summarize(std::span<const RegressionEntryResult> results);

}  // namespace wim_dax::cli::regression
