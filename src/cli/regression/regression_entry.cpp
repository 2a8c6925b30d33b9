/*
 * Takes one manifest entry from audio to a measured record. The raw transcript passes through
 * script conversion and the personal dictionary to become the plain text, which is then optionally
 * refined, stripped to the submit command's text and checked by an output gate. Both the raw and
 * the final text are scored against the reference. A recognition failure is returned as an error,
 * which failed_entry can turn into a record, while a failed refinement only leaves the plain text
 * in use.
 */
#include "cli/regression/regression_entry.h"

#include <algorithm>

#include "actions/output_guards.h"
#include "actions/route.h"
#include "cli/regression/regression_audio.h"
#include "cli/regression/regression_metrics.h"
#include "platform/text/trim.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_enabled.h"
#include "text_rules/chinese_script.h"
#include "text_rules/personal_dictionary.h"

namespace wim_dax::cli::regression {
namespace {

// An absent text means that no refinement took place or that it gave no output, which is different
// from a refinement that produced an empty text.
struct Refined {
    std::optional<std::string> text;
    std::vector<std::string> hits;
};

Refined refine(const settings::AppSettings& settings, const std::string& plain,
               bool skip_post_process, const actions::PostProcessServices& services) {
    if (skip_post_process || !settings::field::post_process_enabled(settings) ||
        text::is_blank(plain)) {
        return {};
    }
    auto output = actions::post_process_transcript(services, {}, settings, plain);
    if (!output) {
        return {};
    }
    return {std::move(output->result.final_text), std::move(output->result.dictionary_hits)};
}

// Keeps first-seen order and drops repeats, so a label hit by both the dictionary step and the
// refinement is listed once.
void add_unseen(std::vector<std::string>& labels, const std::vector<std::string>& more) {
    for (const auto& label : more) {
        if (std::ranges::find(labels, label) == labels.end()) {
            labels.push_back(label);
        }
    }
}

// Reads the reference from the record, so entry_record must have filled it. Exact matches forgive
// only outer white space, while normalised ones also ignore case and punctuation: "Hello, world."
// against "hello world" is not exact, yet matches normalised with an error rate of 0.
void measure(RegressionEntryResult& result, const std::string& raw, const std::string& final_text) {
    const auto& expected = result.expected_text;
    const auto reference = normalize_for_match(expected);
    result.raw_wer = word_error_rate(expected, raw);
    result.final_wer = word_error_rate(expected, final_text);
    result.raw_exact_match = text::trim(raw) == text::trim(expected);
    result.final_exact_match = text::trim(final_text) == text::trim(expected);
    result.raw_normalized_match = normalize_for_match(raw) == reference;
    result.final_normalized_match = normalize_for_match(final_text) == reference;
}

RegressionEntryResult entry_record(const RegressionEntry& entry) {
    return {.id = entry.id,
            .audio_path = entry.audio_path,
            .duration_secs = entry.duration_secs,
            .expected_text = entry.expected_text};
}

}  // namespace

// Only the entry's own data and the error are set; summarize counts such a record as failed and
// leaves it out of the averages.
RegressionEntryResult failed_entry(const RegressionEntry& entry, std::string error) {
    RegressionEntryResult result = entry_record(entry);
    result.error = std::move(error);
    return result;
}

std::expected<RegressionEntryResult, std::string> process_regression_entry(
    const settings::AppSettings& settings, RegressionEngine& engine, const RegressionEntry& entry,
    bool skip_post_process, const actions::PostProcessServices& post_process) {
    auto raw = transcribe_entry_audio(settings, engine, entry);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    // When the conversion yields nothing, the raw text goes on unchanged.
    const std::string converted =
        text_rules::convert_chinese_script(settings, raw->text).value_or(raw->text);
    auto dictionary = text_rules::apply_personal_dictionary(
        converted, settings::field::personal_dictionary(settings));
    const std::string& plain = dictionary.text;

    RegressionEntryResult result = entry_record(entry);
    // The route is chosen from the plain text and recorded even when refinement is skipped.
    result.post_process_route =
        std::string(actions::route_name(actions::choose_post_process_route(plain)));
    Refined refined = refine(settings, plain, skip_post_process, post_process);
    std::string final_text =
        actions::detect_submit_voice_command(refined.text.value_or(plain)).text;
    // The gate also runs on unrefined text. On rejection the plain text replaces the result, and
    // the flag tells this apart from a refinement that changed nothing.
    if (actions::contains_llm_artifacts(final_text) ||
        actions::looks_like_suspicious_output(final_text, plain)) {
        final_text = plain;
        result.paste_gate_fallback_applied = true;
    }
    // Measuring has to precede the moves below, which empty raw->text and final_text. The raw
    // scores use the text from before script conversion and dictionary.
    measure(result, raw->text, final_text);
    add_unseen(result.dictionary_hits, dictionary.hits);
    add_unseen(result.dictionary_hits, refined.hits);
    result.raw_transcription = std::move(raw->text);
    result.plain_text_fallback = plain;
    // Stored even if the gate rejected it, so the record still shows what the refinement returned.
    result.post_processed_text = std::move(refined.text);
    result.final_paste_text = std::move(final_text);
    result.stt_latency_ms = raw->stt_latency_ms;
    result.stt_real_time_factor = raw->stt_real_time_factor;
    return result;
}

}  // namespace wim_dax::cli::regression
