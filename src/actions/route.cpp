/*
 * Decides how much post-processing a transcript gets by looking for fixed phrases, characters and
 * list shapes in it. analyze_route_cues gathers the cues, route_score weighs them, and
 * choose_post_process_route applies early exits in a fixed order before it falls back on the
 * score. debug_post_process_route runs the same steps and reports the cues along with the result.
 * Nothing is kept between calls, and the lower-casing is ASCII only.
 */
#include "actions/route.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "actions/text_compare.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::actions {
namespace {

// The runs of alphanumeric characters of a lower-cased text.
std::vector<std::string> alphanumeric_runs(std::string_view text) {
    // next_char moves `at` past the character it returns, so start and at enclose its bytes.
    // "first, then" gives "first" and "then". The runs own their text, which lets a caller pass a
    // temporary.
    std::vector<std::string> runs;
    std::string run;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (text::is_alphanumeric(text::next_char(text, at))) {
            run += text.substr(start, at - start);
            continue;
        }
        if (!run.empty()) {
            runs.push_back(std::move(run));
            run.clear();
        }
    }
    if (!run.empty()) {
        runs.push_back(std::move(run));
    }
    return runs;
}

bool has_list_cue(std::string_view text, std::size_t words) {
    if (contains_any_lowercase(
            text, {"grocery list", "shopping list", "packing list", "required verification",
                   "required verifications", "verification request", "verification requests"})) {
        return true;
    }
    if (text.empty()) {
        return looks_like_inline_list(text);
    }
    static const std::set<std::string, std::less<>> kEnumerators = {
        "first", "second", "third", "next", "then", "one", "two", "three"};
    // A set, so a repeated word counts once: "then ... then" is one enumerator, "one ... then" is
    // two. The minimum of eight words keeps short remarks with two such words from counting as
    // lists.
    std::set<std::string> seen;
    for (std::string& run : alphanumeric_runs(text::to_lower_ascii(text))) {
        if (kEnumerators.contains(run)) {
            seen.insert(std::move(run));
        }
    }
    if (seen.size() >= 2 && words > 7) {
        return true;
    }
    return looks_like_inline_list(text);
}

bool has_technical_tokens(std::string_view text) {
    if (contains_any_lowercase(
            text, {"http://", "https://", "www.", "@", "src/", ".tsx", ".ts", ".rs"})) {
        return true;
    }
    // A single one of these characters is enough, so "and/or" already counts as technical.
    return text.find_first_of("/<>[\\]_`{}") != std::string_view::npos;
}

bool looks_incomplete(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const char32_t last = text::last_char(text);
    if (last == U',') {
        return true;
    }
    if (last == U'.' || last == U'!' || last == U'?') {
        return false;
    }
    const std::string lower = text::to_lower_ascii(text);
    // The leading space makes each ending a whole word: "sand" does not match " and". The text
    // must arrive trimmed, since a trailing blank would hide both these endings and the closing
    // punctuation.
    return std::ranges::any_of(
        std::array<std::string_view, 7>{" and", " or", " to", " for", " with", " because", " but"},
        [&](std::string_view ending) { return lower.ends_with(ending); });
}

bool not_alphanumeric(char32_t c) {
    return !text::is_alphanumeric(c);
}

// Whether fillers make up at least an eighth of a short, plain utterance.
bool mostly_clean(std::string_view text) {
    std::vector<std::string> tokens;
    for (const std::string_view word : text::split_white_space(text)) {
        // Trimming the edges lets "Um," match "um"; words made of punctuation alone drop out of
        // the total.
        std::string token = text::to_lower_ascii(text::trim_if(word, not_alphanumeric));
        if (!token.empty()) {
            tokens.push_back(std::move(token));
        }
    }
    if (tokens.empty()) {
        return true;
    }
    std::size_t fillers = std::ranges::count_if(tokens, [](const std::string& token) {
        return token == "like" || token == "erm" || token == "hmm" || token == "um" ||
               token == "uh";
    });
    const std::string normalized = normalize_for_compare(text);
    // A phrase adds 2 because it spans two tokens, and it adds that once however often it occurs.
    for (const std::string_view phrase : {"you know", "i mean", "kind of", "sort of"}) {
        fillers += contains(normalized, phrase) ? 2 : 0;
    }
    // True means few fillers: one among nine tokens gives 0.111 and passes, one among eight gives
    // 0.125 and fails. A single filler phrase among fifteen tokens gives 0.133 and fails too.
    const float share = static_cast<float>(fillers) / static_cast<float>(tokens.size());
    return share < 0.12f;
}

std::vector<std::string_view> list_items(std::string_view tail) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // After the last item, comma equals tail.size() and start becomes one more, which ends the
    // loop. The `<=` allows a final empty piece after a trailing comma; empty pieces are dropped.
    // The items are views into tail.
    while (start <= tail.size()) {
        const std::size_t comma = std::min(tail.find(',', start), tail.size());
        const std::string_view item =
            text::trim_if(text::trim(tail.substr(start, comma - start)), [](char32_t c) {
                return c == U'!' || c == U',' || c == U'.' || c == U':' || c == U';' || c == U'?';
            });
        if (!item.empty()) {
            items.push_back(item);
        }
        start = comma + 1;
    }
    return items;
}

bool is_short_item(std::string_view item) {
    const std::size_t words = text::word_count(item);
    // The connectives need a space on both sides, so "and bread" is still a short item while "milk
    // and eggs" is not.
    return words >= 1 && words <= 4 &&
           !contains_any(item, {" and ", " or ", " because ", " but ", " if "});
}

bool is_inline_list_at(std::string_view text, std::string_view separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return false;
    }
    const std::string_view head = text::trim(text.substr(0, at));
    const std::string_view tail = text::trim(text.substr(at + separator.size()));
    if (text::word_count(head) < 4 || tail.empty() ||
        !contains_any_lowercase(
            head, {"list", "things", "items", "store", "shopping", "grocery", "groceries",
                   "verification", "verifications", "request", "pick up", "buy", "bring", "pack",
                   "ingredients", "tasks", "to do", "todo", "goals"})) {
        return false;
    }
    const std::vector<std::string_view> items = list_items(tail);
    return items.size() >= 3 && std::ranges::all_of(items, is_short_item);
}

}  // namespace

std::string_view route_name(PostProcessRoute route) {
    // Indexed by the enum's numeric value, so the order here must follow PostProcessRoute.
    static constexpr std::array<std::string_view, 4> kNames = {"skip", "pass1", "pass2", "command"};
    return kNames[static_cast<std::size_t>(route)];
}

// Only the text is lowered. A phrase with a capital letter would never match.
bool contains_any_lowercase(std::string_view text,
                            std::initializer_list<std::string_view> phrases) {
    return contains_any(text::to_lower_ascii(text), phrases);
}

bool looks_like_inline_list(std::string_view text) {
    return is_inline_list_at(text, ".") || is_inline_list_at(text, ":") ||
           is_inline_list_at(text, "\n");
}

RouteAnalysis analyze_route_cues(std::string_view text) {
    const std::string_view t = text::trim(text);
    const std::size_t words = text::word_count(t);
    return RouteAnalysis{
        .word_count = words,
        .has_correction_cue = has_self_correction_cue(t),
        .has_list_cue = has_list_cue(t, words),
        .has_paragraph_cue =
            contains_any_lowercase(t, {"new line", "new paragraph", "skip a line"}),
        .has_transform_cue =
            contains_any_lowercase(t, {"make this shorter", "translate this", "turn this into",
                                       "rewrite this", "summarize this"}),
        .has_technical_tokens = has_technical_tokens(t),
        .looks_incomplete = looks_incomplete(t),
    };
}

// Fourteen words with a correction cue score 3 + 1 = 4; the same length with a list cue and
// technical tokens scores 3 + 1 - 2 = 2.
int route_score(const RouteAnalysis& analysis) {
    return (analysis.has_correction_cue ? 3 : 0) + (analysis.has_list_cue ? 3 : 0) +
           (analysis.has_paragraph_cue ? 2 : 0) + (analysis.word_count >= 12 ? 1 : 0) -
           (analysis.has_technical_tokens ? 2 : 0);
}

PostProcessRoute choose_post_process_route(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty()) {
        return PostProcessRoute::Skip;
    }
    const RouteAnalysis analysis = analyze_route_cues(t);
    // Checked before the length, because "translate this" has two words and would otherwise be
    // skipped.
    if (analysis.has_transform_cue) {
        return PostProcessRoute::Command;
    }
    if (analysis.word_count <= 3) {
        return PostProcessRoute::Skip;
    }
    // An unfinished text gets Pass1 here even if its cues would score high enough for Pass2.
    if (analysis.looks_incomplete) {
        return PostProcessRoute::Pass1;
    }
    if (analysis.word_count <= 15 && !analysis.has_correction_cue && !analysis.has_list_cue &&
        !analysis.has_paragraph_cue && mostly_clean(t)) {
        return PostProcessRoute::Skip;
    }
    // A correction or list cue alone reaches 3 and gives Pass2. A paragraph cue alone stays at 2
    // and needs twelve words or more to get there.
    return route_score(analysis) > 2 ? PostProcessRoute::Pass2 : PostProcessRoute::Pass1;
}

// The score is reported even when an early exit chose the route, so "translate this" shows
// "command" with a score of 0.
PostProcessRouteDebug debug_post_process_route(std::string_view text) {
    const RouteAnalysis analysis = analyze_route_cues(text);
    return PostProcessRouteDebug{.route = std::string(route_name(choose_post_process_route(text))),
                                 .word_count = analysis.word_count,
                                 .has_correction_cue = analysis.has_correction_cue,
                                 .has_list_cue = analysis.has_list_cue,
                                 .has_paragraph_cue = analysis.has_paragraph_cue,
                                 .has_transform_cue = analysis.has_transform_cue,
                                 .has_technical_tokens = analysis.has_technical_tokens,
                                 .looks_incomplete = analysis.looks_incomplete,
                                 .score = route_score(analysis)};
}

}  // namespace wim_dax::actions
