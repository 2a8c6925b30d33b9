/*
 * Scores transcripts against references and condenses the scored entries into a summary. Error
 * rates and normalised matches share tokenize_for_wer, so they agree on what a word is. summarize
 * works from finished records, skips the failed ones in its averages and percentiles, and sorts
 * the collected timings before reading percentiles from them.
 */
#include "cli/regression/regression_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/text/char_class.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::cli::regression {
namespace {

// Differences up to this size count as unchanged, so float rounding does not show up as an
// improvement or a loss.
constexpr float kWerMargin = 0.0001f;

bool is_word_char(char32_t c) {
    return c == U'\'' || text::is_alphanumeric(c);
}

void append_lower(std::string& out, char32_t c) {
    // ASCII is lowered directly, which spares a temporary string for the commonest characters; the
    // rest goes through the Unicode conversion one character at a time.
    if (c < 0x80) {
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return;
    }
    std::string one;
    text::append_utf8(one, c);
    out += text::to_lower(one);
}

// `sorted` must be in ascending order. The empty case is caught here because percentile_index
// needs at least one value.
template <typename T>
T percentile(const std::vector<T>& sorted, float fraction) {
    return sorted.empty() ? T{} : sorted[percentile_index(sorted.size(), fraction)];
}

}  // namespace

std::vector<std::string> tokenize_for_wer(std::string_view text) {
    std::string mapped;
    mapped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = text::next_char(text, at);
        if (is_word_char(c)) {
            append_lower(mapped, c);
        } else {
            // A space instead of nothing keeps the parts separate: "well-known" gives two words,
            // while "Don't" stays one as "don't".
            mapped += ' ';
        }
    }
    std::vector<std::string> words;
    for (const auto word : text::split_white_space(mapped)) {
        words.emplace_back(word);
    }
    return words;
}

std::string normalize_for_match(std::string_view text) {
    return text::join(tokenize_for_wer(text), " ");
}

// Counts the fewest word substitutions, insertions and deletions that turn one text into the
// other, divided by the reference length. "the cat sat" heard as "the cat" gives 1/3. Extra words
// can push the rate above 1.
float word_error_rate(std::string_view reference, std::string_view hypothesis) {
    const auto r = tokenize_for_wer(reference);
    const auto h = tokenize_for_wer(hypothesis);
    // Dividing by an empty reference is avoided: silence recognised as silence scores 0, any words
    // score 1.
    if (r.empty()) {
        return h.empty() ? 0.0f : 1.0f;
    }
    // One row of the edit distance table is enough, as each cell needs only its left, upper and
    // diagonal neighbours. `diagonal` saves the upper-left value before it is overwritten.
    std::vector<std::size_t> row(h.size() + 1);
    for (std::size_t j = 0; j <= h.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= r.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= h.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({diagonal + (r[i - 1] == h[j - 1] ? 0 : 1), above + 1, row[j - 1] + 1});
            diagonal = above;
        }
    }
    return static_cast<float>(row[h.size()]) / static_cast<float>(r.size());
}

// `count` must not be zero, or count - 1 wraps around. Ten values at 0.5 give 4.5, which rounds
// away from zero to index 5; at 0.95 they give 8.55 and index 9.
std::size_t percentile_index(std::size_t count, float fraction) {
    const float position = static_cast<float>(count - 1) * fraction;
    return std::min(static_cast<std::size_t>(std::round(position)), count - 1);
}

RegressionSummary summarize(std::span<const RegressionEntryResult> results) {
    RegressionSummary summary{.total_entries = results.size()};
    float raw_sum = 0;
    float final_sum = 0;
    std::vector<std::uint64_t> latencies;
    std::vector<float> factors;
    for (const auto& result : results) {
        if (result.error) {
            ++summary.failed_entries;
            continue;
        }
        ++summary.processed_entries;
        summary.raw_exact_matches += result.raw_exact_match;
        summary.final_exact_matches += result.final_exact_match;
        summary.raw_normalized_matches += result.raw_normalized_match;
        summary.final_normalized_matches += result.final_normalized_match;
        const float raw = result.raw_wer.value_or(0);
        const float final_wer = result.final_wer.value_or(0);
        raw_sum += raw;
        final_sum += final_wer;
        // Each processed entry lands in exactly one of the three groups, so their counts add up to
        // processed_entries.
        if (raw > final_wer + kWerMargin) {
            ++summary.improved_entries;
        } else if (final_wer > raw + kWerMargin) {
            ++summary.worsened_entries;
        } else {
            ++summary.unchanged_entries;
        }
        latencies.push_back(result.stt_latency_ms.value_or(0));
        // Clips without a positive duration have no factor, so this list can be shorter than the
        // latencies.
        if (result.stt_real_time_factor) {
            factors.push_back(*result.stt_real_time_factor);
        }
    }
    // With no processed entry the averages keep their initial values, and no division by zero
    // occurs.
    if (summary.processed_entries > 0) {
        summary.average_raw_wer = raw_sum / static_cast<float>(summary.processed_entries);
        summary.average_final_wer = final_sum / static_cast<float>(summary.processed_entries);
    }
    std::ranges::sort(latencies);
    std::ranges::sort(factors);
    summary.stt_latency_ms_p50 = percentile(latencies, 0.5f);
    summary.stt_latency_ms_p95 = percentile(latencies, 0.95f);
    summary.stt_latency_ms_max = latencies.empty() ? 0 : latencies.back();
    summary.stt_rtf_p50 = percentile(factors, 0.5f);
    summary.stt_rtf_p95 = percentile(factors, 0.95f);
    return summary;
}

}  // namespace wim_dax::cli::regression
