/*
 * Cleans a language model's answer and decides whether it may replace the dictated text.
 * clean_llm_output strips wrappers such as a label line, quotes or emphasis and returns nothing
 * for refusals, markup and leaked instructions. sanitize_llm_output repairs one known checklist,
 * compares the candidate with what was said and falls back to the normalized text when they differ
 * too much. It does not call clean_llm_output, so a caller that wants both has to run the cleaning
 * itself. The checks are fixed phrase lists and thresholds, and no state is kept between calls.
 */
#include "actions/sanitize.h"

#include <algorithm>
#include <array>

#include "actions/text_compare.h"
#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/words.h"
#include "settings/field/post_process_cleanup_level.h"

namespace wim_dax::actions {
namespace {

// The reason for a drift goes to the first target, the resulting fallback to the second, so a log
// filter needs both to show the whole decision.
constexpr std::string_view kLogTarget = "wim_dax::actions::sanitize";
constexpr std::string_view kPostProcessTarget = "wim_dax::actions::post_process";

std::string join_lines(const std::vector<std::string_view>& lines, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (i > from) {
            out += '\n';
        }
        out += lines[i];
    }
    return out;
}

// A first line such as "Here is the cleaned transcript:" above the answer.
std::string strip_label_line(std::string text) {
    static constexpr std::array<std::string_view, 9> kLabels = {"here is the cleaned transcript",
                                                                "here's the cleaned transcript",
                                                                "cleaned transcript",
                                                                "corrected transcript",
                                                                "final transcript",
                                                                "final text",
                                                                "rewritten text",
                                                                "transcription",
                                                                "output"};
    const std::vector<std::string_view> lines = split_lines(text);
    // A label is removed only when something stands below it; a one-line answer "Output" is kept
    // as the answer.
    if (lines.size() < 2) {
        return text;
    }
    const std::string first = text::to_lower_ascii(text::trim(lines[0]));
    for (const std::string_view label : kLabels) {
        // The label must be the whole line, apart from one closing colon. "Output: done" is left
        // alone.
        if (first == label ||
            (first.size() == label.size() + 1 && first.starts_with(label) && first.back() == ':')) {
            std::string rest(text::trim(join_lines(lines, 1)));
            return rest.empty() ? text : rest;
        }
    }
    return text;
}

// The text between `open` and `close` when it wraps the whole text; none otherwise.
std::optional<std::string> unwrap(std::string_view text, std::string_view open,
                                  std::string_view close, std::size_t longer_than) {
    // longer_than stops a bare run of marks from being read as a wrapped text: "****" has 4 bytes
    // and is not longer than 4. The second size test keeps the opening and closing marks from
    // overlapping, which would make the length in substr below wrap around.
    if (text.size() <= longer_than || text.size() < open.size() + close.size() ||
        !text.starts_with(open) || !text.ends_with(close)) {
        return std::nullopt;
    }
    return std::string(
        text::trim(text.substr(open.size(), text.size() - open.size() - close.size())));
}

// Wrappers are removed only around a single non-empty line. Marks around several lines may belong
// to different parts of the text.
bool usable_inner(const std::string& inner) {
    return !inner.empty() && inner.find('\n') == std::string::npos;
}

std::string strip_quotes(std::string text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPairs = {
        {{"\"", "\""}, {"'", "'"}, {"\u201C", "\u201D"}}};
    for (const auto& [open, close] : kPairs) {
        const std::optional<std::string> inner = unwrap(text, open, close, 1);
        if (inner && usable_inner(*inner)) {
            return *inner;
        }
    }
    return text;
}

std::string strip_emphasis(std::string text) {
    struct Marker {
        std::string_view mark;
        std::size_t longer_than;
    };
    // The double marks come first. With "*" ahead of "**", the text "**done**" would come out as
    // "*done*".
    static constexpr std::array<Marker, 4> kMarkers = {{{"**", 4}, {"__", 4}, {"_", 2}, {"*", 2}}};
    for (const Marker& marker : kMarkers) {
        const std::optional<std::string> inner =
            unwrap(text, marker.mark, marker.mark, marker.longer_than);
        if (!inner) {
            continue;
        }
        if (usable_inner(*inner)) {
            return *inner;
        }
        if (marker.mark.size() == 1) {
            return text;
        }
    }
    return text;
}

bool is_refusal(std::string_view text) {
    const std::string lower = text::to_lower_ascii(text::trim_start(text));
    // The shortest opening, "i'm unable to", has 13 bytes, so nothing this short could match.
    if (lower.size() <= 12) {
        return false;
    }
    static constexpr std::array<std::string_view, 10> kOpenings = {
        "i'm unable to",        "i am unable to", "i cannot complete",   "i can't complete",
        "please provide",       "i'm sorry, but", "i need more context", "i don't have enough",
        "i do not have enough", "i am sorry, but"};
    // Only the start of the answer counts. A dictated sentence that says "please provide" further
    // in is not a refusal.
    return std::any_of(kOpenings.begin(), kOpenings.end(),
                       [&](std::string_view opening) { return lower.starts_with(opening); });
}

// One dictated verification checklist, written the way the user's form expects it.
struct RepairItem {
    std::string_view written;
    // Written in lower case because they are searched for in the normalized raw text.
    std::initializer_list<std::string_view> spoken;
};

// The order matters: "Previous landlord reference" must stand before "Previous reference", since
// verification_list drops the second once it has found the first.
const std::array<RepairItem, 9>& repair_items() {
    static const std::array<RepairItem, 9> kItems = {{
        {"Government-issued ID",
         {"government-issued id", "government issued id", "government issue id"}},
        {"Conduct in-person meeting", {"conduct in-person meeting", "conduct in person meeting"}},
        {"Employment verification", {"employment verification"}},
        {"Income documentation", {"income documentation"}},
        {"Personal references", {"personal references", "personal reference"}},
        {"Previous landlord reference",
         {"previous landlord reference", "i meant previous landlord reference"}},
        {"Previous reference", {"previous reference"}},
        {"Credit check", {"credit check"}},
        {"Social security verification", {"social security verification", "security verification"}},
    }};
    return kItems;
}

// Builds the checklist from the raw words alone and gives nullopt for fewer than three items. For
// "required verification request credit check income documentation personal references" the items
// are found at 30, 43 and 64 and are written in that spoken order, not in the table's.
std::optional<std::string> verification_list(const std::string& nraw) {
    struct Found {
        std::size_t position;
        std::string_view written;
    };
    std::vector<Found> found;
    bool landlord = false;
    for (const RepairItem& item : repair_items()) {
        // For "previous reference i meant previous landlord reference" this keeps only the
        // corrected item.
        if (item.written == "Previous reference" && landlord) {
            continue;
        }
        std::size_t position = std::string::npos;
        for (const std::string_view form : item.spoken) {
            // npos is the largest value, so min keeps the earliest form found and leaves npos when
            // none occurs. "security verification" also matches inside "social security
            // verification", but the longer form starts earlier and sets the position.
            position = std::min(position, nraw.find(form));
        }
        if (position == std::string::npos) {
            continue;
        }
        landlord = landlord || item.written == "Previous landlord reference";
        found.push_back({position, item.written});
    }
    if (found.size() < 3) {
        return std::nullopt;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.position < b.position; });
    std::string list = "Required Verification Request:";
    std::string_view previous;
    for (const Found& item : found) {
        if (item.written != previous) {
            list += "\n* ";
            list += item.written;
        }
        previous = item.written;
    }
    return list;
}

// Applies only to raw text that opens with the spoken heading. A candidate that differs from the
// raw text, has no " i meant " left and already contains "* " lines is kept. Otherwise the list is
// rebuilt from the raw words, and the candidate stays if that finds too few items.
std::string repair_verification_request(std::string candidate, const std::string& nraw) {
    if (!nraw.starts_with("required verification request") &&
        !nraw.starts_with("required verifications request")) {
        return candidate;
    }
    const std::string ncand = normalize_for_compare(candidate);
    if (nraw != ncand && !contains(ncand, " i meant ") &&
        has_line_starting_with(candidate, {"* "})) {
        return candidate;
    }
    std::optional<std::string> list = verification_list(nraw);
    return list ? *list : candidate;
}

// Compares position by position and reads b at each index of a, so b must be at least as long. The
// caller checks that the sizes are equal.
std::size_t differing_tokens(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differing += a[i] != b[i] ? 1 : 0;
    }
    return differing;
}

bool ends_like_sentence(std::string_view text) {
    return text.ends_with('.') || text.ends_with('!') || text.ends_with('?');
}

// Whether the answer drifted too far from what was said; the reason is logged.
bool drifted(std::string_view raw, const std::string& normalized, const std::string& candidate) {
    const std::size_t r = text::word_count(raw);
    // Without spoken words there is nothing to compare against, so the candidate is accepted.
    if (r == 0) {
        return false;
    }
    const std::size_t c = text::word_count(candidate);
    const double ov = word_overlap(raw, candidate);
    // Short utterances get the strictest overlap limit, and later checks rely on it: below 13
    // words, whatever gets past this point has an overlap of at least 0.5.
    if (r < 13 && ov < 0.5) {
        log::debug(kLogTarget, "Drift gate: low overlap ({:.2f}) for short utterance ({} words)",
                   ov, r);
        return true;
    }
    // Both growth limits must be met. Five words need a candidate of at least 15, where r + 10
    // decides; twenty words need at least 41, where the doubling decides.
    if (c > 2 * r && c >= r + 10 && ov < 0.6) {
        log::debug(kLogTarget,
                   "Drift gate: dramatic expansion ({} -> {} words, overlap {:.2f}) — LLM likely "
                   "answered instead of cleaning",
                   r, c, ov);
        return true;
    }
    // Takes effect from 13 words up, as shorter texts with so little overlap have already returned
    // above.
    if (r > 4 && ov < 0.35) {
        log::debug(kLogTarget,
                   "Drift gate: very low overlap ({:.2f}) for {} word utterance — likely "
                   "hallucination",
                   ov, r);
        return true;
    }
    // Single asterisks do not count, so the "* " bullets of a repaired checklist get through.
    if (contains_any(candidate, {"**", "##"}) && !contains_any(raw, {"**", "##"})) {
        log::debug(kLogTarget,
                   "Drift gate: candidate contains markdown formatting not present in raw text");
        return true;
    }
    // The remaining checks are for utterances of at most 12 words that already end as a sentence.
    // There the model had little to mend, so even small changes count as drift.
    if (!ends_like_sentence(text::trim(raw)) || r > 12) {
        return false;
    }
    const std::size_t n = text::word_count(normalized);
    const std::vector<std::string> normalized_tokens = comparison_tokens(normalized);
    const std::vector<std::string> candidate_tokens = comparison_tokens(candidate);
    if (normalized_tokens.size() == candidate_tokens.size()) {
        const std::size_t d = differing_tokens(normalized_tokens, candidate_tokens);
        // One token replaced in a four-word sentence gives d = 1 and rejects the candidate. No
        // difference passes, and so do three or more, which are left to the overlap limit above.
        if ((d == 1 || d == 2) && c == n) {
            log::debug(kLogTarget,
                       "Drift gate: {} minor word swap(s) on clean short utterance ({} words)", d,
                       c);
            return true;
        }
    }
    // A spoken self-correction is exempt because resolving it properly removes words.
    if (c != n && !has_self_correction_cue(raw) && ov >= 0.5) {
        log::debug(kLogTarget, "Drift gate: word count changed ({} -> {}) on clean short utterance",
                   n, c);
        return true;
    }
    return false;
}

}  // namespace

// A brace, bracket, tag or dashes count at the start of the trimmed text, "---" also at the start
// of a later line; code fences and "-->" count anywhere.
bool has_structural_artifact(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty()) {
        return false;
    }
    return t.front() == '{' || t.front() == '[' || contains(t, "```") || t.starts_with("<think") ||
           t.starts_with("<analysis") || t.starts_with("---") || contains(t, "\n---") ||
           contains(t, "-->");
}

bool looks_like_prompt_leak(std::string_view text) {
    const std::string lower = text::to_lower_ascii(text::trim(text));
    // One of these phrases anywhere in the answer is enough, so adding a common expression here
    // would discard ordinary dictation that contains it.
    if (contains_any(lower, {"additional system instruction",
                             "strict output now applied",
                             "transcript output",
                             "no input processed for output",
                             "dictate or append exact content",
                             "as spoken, no changes",
                             "no punctuation added",
                             "understand prompt structure",
                             "optimize for output quality",
                             "format as dictation post-processor",
                             "dictation post-processor strictly",
                             "adapt tone/mode dynamically",
                             "fulfill specific user requests",
                             "without alteration or commentary",
                             "return only the final text",
                             "do not explain changes",
                             "do not mention rules",
                             "active mode:",
                             "rewrite strength:",
                             "additional custom instructions:",
                             "assistant:",
                             "user query:",
                             "system:",
                             "suggested rewrite:"})) {
        return true;
    }
    static constexpr std::array<std::string_view, 7> kWeak = {"preserve meaning",
                                                              "handle corrections",
                                                              "prompt structure",
                                                              "output quality",
                                                              "tone/mode",
                                                              "personal dictionary",
                                                              "local dictation post-processor"};
    // These phrases can occur in normal speech, so two different ones are needed. "preserve
    // meaning" alone passes; together with "tone/mode" it counts as a leak. Repeating one phrase
    // does not raise the count.
    const auto weak = std::count_if(kWeak.begin(), kWeak.end(), [&](std::string_view phrase) {
        return contains(lower, phrase);
    });
    if (weak >= 2) {
        return true;
    }
    if (contains(lower, "no changes") && contains(text, "(")) {
        return true;
    }
    // Length or markup alone is accepted; only six or more lines together with one of these marks
    // are rejected.
    return split_lines(text).size() >= 6 && contains_any(text, {"**", "---", "```"});
}

std::optional<std::string> clean_llm_output(std::string_view answer) {
    // Zero-width characters go first, since one at either edge would stop the trimming and the
    // prefix checks from matching.
    std::string text(text::trim(text::remove_zero_width(answer)));
    if (text.empty()) {
        return std::nullopt;
    }
    // The order decides what can be unwrapped. The label line must go first because quotes are
    // removed only around a single line. Quotes go before emphasis, so a quoted "**done**" becomes
    // plain done, while emphasis around quotes keeps the quotes.
    text = strip_label_line(std::move(text));
    text = strip_quotes(std::string(text::trim(text)));
    text = strip_emphasis(std::string(text::trim(text)));
    text = std::string(text::trim(text));
    // Checked after unwrapping, so a refusal inside quotes is recognised as well. nullopt tells
    // the caller that there is no usable answer.
    if (text.empty() || is_refusal(text) || has_structural_artifact(text) ||
        looks_like_prompt_leak(text)) {
        return std::nullopt;
    }
    return text;
}

PostProcessResult sanitize_llm_output(const settings::AppSettings& settings, SanitizeInput input) {
    std::string candidate = text::remove_zero_width(input.candidate);
    const std::string nraw = normalize_for_compare(input.raw_text);
    // The repair runs before the drift check, so a rebuilt checklist is measured against the raw
    // text like any other candidate.
    candidate = repair_verification_request(std::move(candidate), nraw);
    std::string final_text;
    if (drifted(input.raw_text, input.normalized_text, candidate)) {
        // Copied, not moved: the normalized text is still needed for the edit flags and for the
        // result.
        final_text = input.normalized_text;
        log::debug(kPostProcessTarget, "Drift gate triggered — falling back to plain text: '{}'",
                   final_text);
    } else {
        final_text = std::move(candidate);
    }
    // A view into final_text, so the edit flags must be worked out before final_text is moved into
    // the result.
    const std::string_view final_trimmed = text::trim(final_text);
    const std::size_t final_words = text::word_count(final_trimmed);
    // The removal flags come from word counts alone. With 10 raw words, 9 normalized and 8 final,
    // both are true; a rewrite that drops words but adds as many sets neither.
    const PostProcessEdits edits{
        .removed_false_starts = final_words < text::word_count(input.raw_text),
        .removed_fillers = final_words < text::word_count(input.normalized_text),
        .added_bullets = has_line_starting_with(final_trimmed, {"- ", "* "}),
        .added_paragraphs = contains(final_trimmed, "\n\n"),
    };
    const settings::PostProcessCleanupLevel level =
        settings::field::post_process_cleanup_level(settings);
    return PostProcessResult{.raw_text = std::string(input.raw_text),
                             .normalized_text = std::move(input.normalized_text),
                             .final_text = std::move(final_text),
                             .dictionary_hits = std::move(input.dictionary_hits),
                             .context_impact = std::move(input.context_impact),
                             .edits = edits,
                             .mode = text_rules::post_process_mode_for(level),
                             .cleanup_level = level,
                             .active_app_context = std::move(input.active_app_context),
                             .applied_tone_id = std::move(input.applied_tone_id)};
}

}  // namespace wim_dax::actions
