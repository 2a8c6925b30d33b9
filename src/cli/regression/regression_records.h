/*
 * Plain value types that carry a run from its manifest to its report file. Entries read from the
 * manifest lead to one result each, and the report owns those results by value next to their
 * summary. The report writer lists the fields by hand, so a field added to a result, the summary
 * or the report reaches the file only once it is written there too.
 */
#pragma once

// The records of a regression run: a manifest entry, the result of one entry and the summary.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wim_dax::cli::regression {

struct RegressionEntry {
    std::string id;
    std::string audio_path;
    std::string expected_text;
    float duration_secs = 0;
};

// An empty optional means that no value was produced, which differs from an empty string or 0; the
// report shows it as null.
struct RegressionEntryResult {
    std::string id;
    std::string audio_path;
    float duration_secs = 0;
    std::string expected_text;
    std::optional<std::string> raw_transcription;
    std::optional<std::string> plain_text_fallback;
    std::vector<std::string> dictionary_hits;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> final_paste_text;
    // An error rate can exceed 1: a one-word reference against three words that include it needs
    // two deletions, giving 2.0.
    std::optional<float> raw_wer;
    std::optional<float> final_wer;
    bool raw_exact_match = false;
    bool final_exact_match = false;
    bool raw_normalized_match = false;
    bool final_normalized_match = false;
    std::optional<std::string> post_process_route;
    bool paste_gate_fallback_applied = false;
    std::optional<std::uint64_t> stt_latency_ms;
    std::optional<float> stt_real_time_factor;
    std::optional<std::string> error;
};

// Counters and averages start at 0, so a summary that was never filled still prints as numbers.
struct RegressionSummary {
    std::uint64_t total_entries = 0;
    std::uint64_t processed_entries = 0;
    std::uint64_t failed_entries = 0;
    std::uint64_t raw_exact_matches = 0;
    std::uint64_t final_exact_matches = 0;
    std::uint64_t raw_normalized_matches = 0;
    std::uint64_t final_normalized_matches = 0;
    std::uint64_t improved_entries = 0;
    std::uint64_t worsened_entries = 0;
    std::uint64_t unchanged_entries = 0;
    float average_raw_wer = 0;
    float average_final_wer = 0;
    std::uint64_t stt_latency_ms_p50 = 0;
    std::uint64_t stt_latency_ms_p95 = 0;
    std::uint64_t stt_latency_ms_max = 0;
    float stt_rtf_p50 = 0;
    float stt_rtf_p95 = 0;
};

struct RegressionReport {
    std::string generated_at;
    std::string manifest_path;
    std::string settings_path;
    std::string model_id;
    std::string model_path;
    bool post_process_enabled = false;
    std::string post_process_provider_id;
    std::string post_process_model;
    RegressionSummary summary;
    std::vector<RegressionEntryResult> entries;
};

}  // namespace wim_dax::cli::regression
