/*
 * Finds each "scratch that" meant as a command and rewrites the transcript around it, one cue per
 * pass. apply_spoken_edits trims the working text, splits it around its first cue and lets
 * delete_unit or replace_unit return either new text or a refusal. The new text feeds the next
 * pass, which searches for cues afresh because every byte offset may have moved. A single refusal
 * drops all earlier edits and hands back the original input with a message. The end of the
 * previous sentence serves as the edit boundary, with the timed segments as fallback.
 */
#include "text_rules/spoken_edits.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "text_rules/regex.h"

namespace wim_dax::text_rules {
namespace {

// Each pass resolves one cue. If a ninth cue is left after eight edits, the whole call is refused
// instead of returning a half-edited text.
constexpr std::size_t kMaxEdits = 8;

// These reasons are set into the middle of the sentence in spoken_cancellation_refusal, so they
// start in lower case and have no full stop.
constexpr std::string_view kWholeUtterance = "the command cancelled the entire utterance";
constexpr std::string_view kNoSafeBoundary = "no safe earlier edit boundary was available";
constexpr std::string_view kUnclearReplacement = "the replacement was empty or unclear";
constexpr std::string_view kEmptyUnit = "the preceding edit unit was empty";
constexpr std::string_view kAmbiguousBoundary = "the preceding edit boundary was ambiguous";
constexpr std::string_view kTooManyCues = "too many cancellation commands remained to edit safely";

// A replacement that opens with one of these is read as a new sentence, not as a correction of the
// last word. Entries must be lower case, since is_command_verb lowers the spoken word before
// comparing.
constexpr std::array<std::string_view, 18> kReplacementCommandVerbs = {
    "go",   "let",  "say",  "buy",  "call",  "send",  "make",  "lets",  "meet",
    "tell", "take", "give", "open", "email", "write", "bring", "close", "change"};

// An optional "please" belongs to the cue, so in "scratch that please Tuesday" the replacement is
// "Tuesday".
const Regex& scratch_that_cue_regex() {
    static const Regex regex = Regex::compile_fixed(R"((?i)\bscratch\s+that(?:\s+please)?\b)");
    return regex;
}

// Run on the text that starts right after the cue. Only white space may stand between, so "scratch
// that itch" is literal while "scratch that, car" is still a command.
const Regex& cue_following_exclusion_regex() {
    static const Regex regex = Regex::compile_fixed(
        R"((?i)^\s*(?:itch|car|surface|screen|paint|glass|skin|furniture|metal|finish|head|record|disk|lens|door|phrase|command|words?|expression|behavior|means?)\b)");
    return regex;
}

// Run on the text that ends where the cue starts, so the word must stand directly before it:
// "never scratch that" is literal, "never, scratch that" is a command.
const Regex& cue_preceding_exclusion_regex() {
    static const Regex regex = Regex::compile_fixed(
        R"((?i)\b(?:don't|do not|never|to|can|will|cannot|could|would|please don't|words?|phrase|command|term|expression|literal|saying|say)\s*$)");
    return regex;
}

bool is_separator(char32_t c) {
    return c == ',' || c == '-' || c == ':' || c == ';' || c == 0x2013 || c == 0x2014;
}

bool is_full_stop(char32_t c) {
    return c == '!' || c == '.' || c == '?';
}

bool is_edit_punctuation(char32_t c) {
    return is_separator(c) || is_full_stop(c);
}

// Marks that end the unit before a replacement. Comma, colon and hyphen are left out because they
// also occur inside a sentence.
bool is_boundary_mark(char32_t c) {
    return is_full_stop(c) || c == ';' || c == 0x2013 || c == 0x2014;
}

bool is_quote(char32_t c) {
    return c == '\'' || c == '"' || c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D;
}

bool is_space_or_separator(char32_t c) {
    return text::is_white_space(c) || is_separator(c);
}

bool is_space_or_edit_punctuation(char32_t c) {
    return text::is_white_space(c) || is_edit_punctuation(c);
}

bool ends_with(std::string_view text, bool (*pred)(char32_t)) {
    return !text.empty() && pred(text::last_char(text));
}

// Byte just past the last character of `text` for which `pred` holds.
std::optional<std::size_t> end_of_last(std::string_view text, bool (*pred)(char32_t)) {
    std::optional<std::size_t> found;
    for (std::size_t at = 0; at < text.size();) {
        // next_char moves `at` past the character it returns, which is why the loop has no
        // increment and `found` is an end offset: for "a. b" the full stop at 1 gives 2.
        if (pred(text::next_char(text, at))) {
            found = at;
        }
    }
    return found;
}

// The narrower set used for deletions: a dash bounds a replaced unit but not a deleted one.
bool is_semicolon_or_full_stop(char32_t c) {
    return c == ';' || is_full_stop(c);
}

// Matches come in text order, with byte offsets into `text`. Literal uses are skipped and stay in
// the transcript as ordinary words.
std::vector<RegexMatch> effective_cues(std::string_view text) {
    std::vector<RegexMatch> cues;
    std::size_t from = 0;
    while (auto found = scratch_that_cue_regex().find(text, from)) {
        if (!is_literal_cue_use(text, found->begin, found->end)) {
            cues.push_back(*found);
        }
        // Moves on by at least one byte, so the loop ends even for an empty match.
        from = std::max(found->end, found->begin + 1);
    }
    return cues;
}

std::optional<std::size_t> find_ignoring_ascii_case(std::string_view text, std::string_view needle,
                                                    std::size_t from) {
    // Adding on the left avoids the unsigned wraparound that text.size() - needle.size() would
    // give for a needle longer than the text.
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (text::equals_ignore_ascii_case(text.substr(at, needle.size()), needle)) {
            return at;
        }
    }
    return std::nullopt;
}

bool is_ascii_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// The result of one edit: the new transcript and what it removed, or why it was refused.
struct EditStep {
    std::string text;
    std::string removed;
    // Empty means success; apply_spoken_edits tests this field alone. A view suffices because the
    // reasons are constants that live as long as the program.
    std::string_view refusal;
};

EditStep refuse(std::string_view reason) {
    return {.refusal = reason};
}

// The pieces of the trimmed transcript `t` around its first effective cue.
struct CueSplit {
    // The views here point into the working string of apply_spoken_edits and die when that string
    // is replaced.
    std::string_view t;
    std::size_t cue_start = 0;
    // Trimmed at its end only, so it starts at byte 0 of `t` and an offset found in it is also
    // valid in `t`. It may be shorter than cue_start.
    std::string_view before;       // B
    std::string_view replacement;  // R
    // Set when a second effective cue exists; it begins with that cue, so the next pass can
    // resolve it.
    std::optional<std::string_view> tail;
};

void apply_ending_rule(std::string& text, const CueSplit& split) {
    if (split.tail) {
        // The comma makes the next pass see a separator before its cue, which allows another word
        // swap: "Meet Monday, scratch that Tuesday scratch that Wednesday" becomes "Meet Tuesday,
        // scratch that Wednesday", then "Meet Wednesday".
        if (!ends_with(text, is_separator)) {
            text += ',';
        }
        text += ' ';
        text += *split.tail;
        return;
    }
    if (split.t.ends_with('.') && !ends_with(text, is_full_stop)) {
        text += '.';
    }
}

EditStep delete_unit(const CueSplit& split, const std::vector<TimedSegment>& segments) {
    // Two cues with no letter or digit between them are refused, not read as a request to delete
    // two units.
    if (split.tail) {
        return refuse(kUnclearReplacement);
    }
    if (split.before.empty()) {
        return refuse(kWholeUtterance);
    }
    // Closing punctuation goes first, or the unit's own full stop would be taken for the boundary.
    // "Call home. Buy milk. Scratch that." gives "Call home. Buy milk", whose last mark ends at
    // 10: "Call home." is kept and "Buy milk" removed.
    const std::string_view unit = text::trim_end_if(split.before, is_edit_punctuation);
    if (const auto mark_end = end_of_last(unit, is_semicolon_or_full_stop)) {
        const std::string_view kept = text::trim(unit.substr(0, *mark_end));
        const std::string_view removed = text::trim(unit.substr(*mark_end));
        if (kept.empty() || removed.empty()) {
            return refuse(kNoSafeBoundary);
        }
        return {.text = std::string(kept), .removed = std::string(removed)};
    }
    // Without a mark, the start of the previous segment is the boundary. Segments "Call home",
    // "buy milk", "scratch that" give 10, so "Call home" is kept. With only the last two segments
    // it is 0, nothing would be kept, and the edit is refused.
    const auto boundary = segment_edit_boundary(split.t, split.cue_start, segments);
    if (!boundary) {
        return refuse(kWholeUtterance);
    }
    const std::string_view kept = text::trim(split.t.substr(0, *boundary));
    const std::string_view removed = text::trim_end_if(
        text::trim(split.t.substr(*boundary, split.cue_start - *boundary)), is_edit_punctuation);
    if (kept.empty() || removed.empty()) {
        return refuse(kWholeUtterance);
    }
    return {.text = std::string(kept), .removed = std::string(removed)};
}

bool is_command_verb(std::string_view replacement) {
    const std::vector<std::string_view> words = text::split_white_space(replacement);
    if (words.empty()) {
        return false;
    }
    const auto not_alphanumeric = [](char32_t c) { return !text::is_alphanumeric(c); };
    const std::string first = text::to_lower_ascii(text::trim_if(words.front(), not_alphanumeric));
    return std::find(kReplacementCommandVerbs.begin(), kReplacementCommandVerbs.end(), first) !=
           kReplacementCommandVerbs.end();
}

// "Monday, scratch that, Tuesday": after a separator a short replacement swaps the last word.
std::optional<EditStep> swap_last_word(const CueSplit& split, bool command) {
    const std::vector<std::string_view> before_words = text::split_white_space(split.before);
    // At least two words must come before the cue, so that something remains in front of the
    // swapped word. Longer replacements and command verbs fall through to replacing the whole
    // unit.
    if (text::word_count(split.replacement) > 3 || command || before_words.size() < 2) {
        return std::nullopt;
    }
    const std::string_view last = before_words.back();
    // The words are views into split.before, so the pointer difference is the byte offset of the
    // last one: 8 in "See you Monday".
    const auto last_start = static_cast<std::size_t>(last.data() - split.before.data());
    EditStep step{.text = std::string(text::trim_end(split.before.substr(0, last_start))),
                  .removed = std::string(text::trim_end_if(last, is_edit_punctuation))};
    step.text += ' ';
    step.text += split.replacement;
    apply_ending_rule(step.text, split);
    return step;
}

EditStep replace_unit(const CueSplit& split, const std::vector<TimedSegment>& segments) {
    // With nothing before the cue, the replacement becomes the whole text. This counts as an edit
    // although `removed` stays empty.
    if (split.before.empty()) {
        EditStep step{.text = text::upper_first(split.replacement)};
        if (split.tail) {
            step.text += ' ';
            step.text += *split.tail;
        }
        return step;
    }
    const bool command = is_command_verb(split.replacement);
    // Read from `t`, because split.before has already lost its trailing separators. The text
    // cannot be empty here, as split.before is not.
    const char32_t c = text::last_char(text::trim_end(split.t.substr(0, split.cue_start)));
    const bool after_separator = is_separator(c);
    if (after_separator) {
        if (auto swapped = swap_last_word(split, command)) {
            return *swapped;
        }
    }
    std::optional<std::size_t> boundary =
        end_of_last(text::trim_end_if(split.before, is_edit_punctuation), is_boundary_mark);
    if (!boundary) {
        boundary = segment_edit_boundary(split.t, split.cue_start, segments);
    }
    if (!boundary) {
        // With no boundary, all the text before the cue is replaced only on a clear sign: a
        // command verb after a separator ("Buy milk, scratch that, call home" gives "Call home")
        // or a full stop before the cue. "Buy milk scratch that tea" has neither and is refused.
        const bool proceed = after_separator ? command : is_full_stop(c);
        if (!proceed) {
            return refuse(kAmbiguousBoundary);
        }
        boundary = 0;
    }
    const std::string_view kept = text::trim(split.t.substr(0, *boundary));
    // A segment boundary can lie at or past the end of split.before when the previous segment is
    // mere punctuation. The test keeps the subtraction from wrapping around, and the empty unit is
    // then refused.
    const std::string_view unit =
        *boundary < split.before.size()
            ? text::trim(split.t.substr(*boundary, split.before.size() - *boundary))
            : std::string_view();
    if (unit.empty()) {
        return refuse(kEmptyUnit);
    }
    EditStep step{.removed = std::string(unit)};
    if (!kept.empty()) {
        step.text = std::string(kept) + " ";
    }
    step.text += text::upper_first(split.replacement);
    apply_ending_rule(step.text, split);
    return step;
}

// `cues` must not be empty. "Meet Monday, scratch that, Tuesday." gives cue_start 13, before "Meet
// Monday" and replacement "Tuesday.".
CueSplit split_at_cue(std::string_view t, const std::vector<RegexMatch>& cues) {
    CueSplit split{.t = t, .cue_start = cues[0].begin};
    std::size_t replacement_end = t.size();
    if (cues.size() > 1) {
        replacement_end = cues[1].begin;
        split.tail = text::trim_start(t.substr(replacement_end));
    }
    split.before = text::trim_end_if(t.substr(0, cues[0].begin), is_space_or_separator);
    // Full stops are stripped from the front, where they belong to the cue, but kept at the end,
    // where they close the replacement.
    split.replacement =
        text::trim_end_if(text::trim_start_if(t.substr(cues[0].end, replacement_end - cues[0].end),
                                              is_space_or_edit_punctuation),
                          is_space_or_separator);
    return split;
}

}  // namespace

bool is_literal_cue_use(std::string_view text, std::size_t cue_start, std::size_t cue_end) {
    if (cue_preceding_exclusion_regex().matches(text.substr(0, cue_start))) {
        return true;
    }
    if (cue_following_exclusion_regex().matches(text.substr(cue_end))) {
        return true;
    }
    // A quoted cue needs a character on both sides; this also keeps last_char and next_char off
    // empty text.
    if (cue_start == 0 || cue_end >= text.size()) {
        return false;
    }
    std::size_t after = cue_end;
    return is_quote(text::last_char(text.substr(0, cue_start))) &&
           is_quote(text::next_char(text, after));
}

std::optional<std::size_t> segment_edit_boundary(std::string_view text, std::size_t cue_start,
                                                 const std::vector<TimedSegment>& segments) {
    if (segments.size() < 2) {
        return std::nullopt;
    }
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Span> spans;
    std::size_t from = 0;
    // Each search starts where the last segment ended, so repeated wording maps to successive
    // places. One segment that cannot be found voids the whole mapping, which can happen in later
    // passes once an edit has removed its words.
    for (const TimedSegment& segment : segments) {
        const std::string_view piece = text::trim(segment.text);
        if (piece.empty()) {
            continue;
        }
        std::optional<std::size_t> found;
        if (const std::size_t exact = text.find(piece, from); exact != std::string_view::npos) {
            found = exact;
        } else if (is_ascii_text(piece)) {
            found = find_ignoring_ascii_case(text, piece, from);
        }
        if (!found) {
            return std::nullopt;
        }
        spans.push_back({*found, *found + piece.size()});
        from = *found + piece.size();
    }
    const auto holder = std::find_if(spans.begin(), spans.end(), [&](const Span& span) {
        return span.begin <= cue_start && cue_start < span.end;
    });
    if (holder == spans.end() || holder == spans.begin()) {
        return std::nullopt;
    }
    // Only white space and separators may precede the cue in its segment. Any other lead means the
    // words to take back are in the same segment, whose start says nothing about where they begin.
    const std::string_view lead = text.substr(holder->begin, cue_start - holder->begin);
    if (!text::trim_start_if(lead, is_space_or_separator).empty()) {
        return std::nullopt;
    }
    return std::prev(holder)->begin;
}

bool any_effective_cue(std::string_view text) {
    return !effective_cues(text).empty();
}

SpokenEditRefused spoken_cancellation_refusal(std::string_view text, std::size_t cue_count,
                                              std::string_view reason) {
    return {.cue_count = cue_count,
            .message = fmt::format("Spoken cancellation was detected, but {}; nothing was pasted.",
                                   reason),
            .text = std::string(text)};
}

SpokenEditOutcome apply_spoken_edits(std::string_view text,
                                     const std::vector<TimedSegment>& segments) {
    std::string working(text);
    std::size_t edits = 0;
    std::vector<std::string> removed;
    for (std::size_t pass = 0; pass < kMaxEdits; ++pass) {
        const std::string_view t = text::trim(working);
        if (t.empty()) {
            break;
        }
        const std::vector<RegexMatch> cues = effective_cues(t);
        if (cues.empty()) {
            break;
        }
        const CueSplit split = split_at_cue(t, cues);
        // A replacement without a letter or digit, such as a lone full stop, counts as none.
        const bool deletion = !text::any_char(split.replacement, text::is_alphanumeric);
        EditStep step = deletion ? delete_unit(split, segments) : replace_unit(split, segments);
        if (!step.refusal.empty()) {
            // Counts the cue that failed as well, and returns the caller's text, not the partly
            // edited one.
            return spoken_cancellation_refusal(text, edits + 1, step.refusal);
        }
        // Ends the life of `t` and `split`, which view the old string; nothing below may use them.
        working = std::move(step.text);
        ++edits;
        if (!step.removed.empty()) {
            removed.push_back(std::move(step.removed));
        }
    }
    // True only when the pass limit ended the loop, since the other exits leave no effective cue.
    if (any_effective_cue(working)) {
        return spoken_cancellation_refusal(text, edits, kTooManyCues);
    }
    if (edits == 0) {
        return SpokenEditUnchanged{std::string(text)};
    }
    return SpokenEditEdited{
        .cue_count = edits, .text = working, .removed_text = text::join(removed, "; ")};
}

std::optional<SpokenRetractionHistoryMetadata> spoken_retraction_metadata(
    const SpokenEditOutcome& outcome) {
    if (const auto* edited = std::get_if<SpokenEditEdited>(&outcome)) {
        return SpokenRetractionHistoryMetadata{
            .outcome = "edited",
            .cue_count = edited->cue_count,
            .removed_character_count = text::char_count(edited->removed_text)};
    }
    if (const auto* refused = std::get_if<SpokenEditRefused>(&outcome)) {
        return SpokenRetractionHistoryMetadata{.outcome = "aborted",
                                               .cue_count = refused->cue_count};
    }
    return std::nullopt;
}

}  // namespace wim_dax::text_rules
