/*
 * Supplies a dictation with what is known about the target application and corrects its text from
 * the same source. screen_context_for_dictation looks up a cached snapshot;
 * gather_recognition_hints turns it, with the word lists, into recogniser hints;
 * correct_screen_phrases later compares the recognised words with the phrases in a snapshot. The
 * functions keep no state of their own: the snapshot is passed from one step to the next by the
 * caller. Excluded applications are filtered both at the lookup and when hints are gathered, while
 * the correction step relies on the snapshot it is given.
 */
#include "actions/dictation_context.h"

#include <chrono>
#include <set>

#include "actions/context_hints.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "settings/field/custom_words.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/screen_context_excluded_bundle_ids.h"
#include "settings/field/screen_context_stale_threshold_ms.h"
#include "text_rules/jaro_winkler.h"
#include "text_rules/word_similarity.h"

namespace wim_dax::actions {
namespace {

using screen_context::wall_clock_ms;

// Compares whole bundle identifiers, ignoring ASCII case only; an entry that is merely a prefix of
// the identifier does not exclude it.
bool is_excluded(const settings::AppSettings& settings, std::string_view bundle_id) {
    for (const std::string& excluded :
         settings::field::screen_context_excluded_bundle_ids(settings)) {
        if (text::equals_ignore_ascii_case(excluded, bundle_id)) {
            return true;
        }
    }
    return false;
}

// The views in texts point into the capture, which must stay alive and unchanged until this
// returns.
void add_screen_hints(HintList& hints, const ScreenContextSnapshot& capture) {
    std::vector<std::string_view> texts;
    if (capture.focused_text) {
        texts.push_back(*capture.focused_text);
    }
    for (const screen_context::ContextSnippet& snippet : capture.snippets) {
        // Snippets below 0.7 confidence give no hints; the focused text carries no such test and
        // is taken whenever present.
        if (snippet.confidence >= 0.7f) {
            texts.push_back(snippet.text);
        }
    }
    std::vector<std::vector<std::string>> lists;
    HintCounts counts;
    for (const std::string_view text : texts) {
        lists.push_back(hint_tokens(text));
        for (const std::string& token : lists.back()) {
            // Counts run over all texts under the lower-cased token, so "Foo" in one snippet and
            // "foo" in another add up to 2. They must be complete before the candidates are
            // selected below.
            ++counts[text::to_lower_ascii(token)];
        }
    }
    for (const std::string& token : select_hint_candidates(lists, counts)) {
        add_hint_term(hints, token);
    }
}

// Alphanumeric characters only, lower-cased.
std::string phrase_key(std::string_view text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        // next_char moves at past one whole character, so the bytes from start to at are copied
        // together and a multi-byte letter is never split. "Foo-Bar 2" ends up as "foobar2".
        if (text::is_alphanumeric(text::next_char(text, at))) {
            kept += text.substr(start, at - start);
        }
    }
    return text::to_lower(kept);
}

// One candidate from the screen: text is the spelling to insert, key its phrase_key, key_chars the
// same key decoded for comparison by character, and words the number of words it replaces.
struct ScreenPhrase {
    std::string text;
    std::string key;
    std::u32string key_chars;
    std::size_t words = 0;
};

// One digit, hyphen, underscore or capital anywhere is enough: "Main menu" passes, "main menu"
// does not. This keeps ordinary lower-case prose from becoming a correction target.
bool looks_like_name(std::string_view piece) {
    return text::any_char(piece, [](char32_t c) {
        return (c >= U'0' && c <= U'9') || c == U'-' || c == U'_' || text::is_uppercase(c);
    });
}

// Cuts each snippet at line breaks and separators and keeps the short pieces that look like names,
// in screen order.
std::vector<ScreenPhrase> screen_phrases(const ScreenContextSnapshot& capture) {
    std::vector<ScreenPhrase> phrases;
    std::set<std::string> seen;
    for (const screen_context::ContextSnippet& snippet : capture.snippets) {
        std::string_view rest = snippet.text;
        while (true) {
            const std::size_t cut = rest.find_first_of("\n,/:;|");
            // Without a further separator cut is npos, and substr then yields the whole remainder
            // as the last piece.
            const std::string_view piece = text::trim(rest.substr(0, cut));
            const std::size_t words = text::word_count(piece);
            if (words >= 1 && words <= 4 && looks_like_name(piece)) {
                std::string key = phrase_key(piece);
                // The minimum is four bytes, not characters. It also guarantees a non-empty key,
                // which best_phrase needs when it reads the first character. Of several pieces
                // with the same key, the first spelling seen is kept.
                if (key.size() >= 4 && seen.insert(key).second) {
                    std::u32string chars = text_rules::decode_chars(key);
                    phrases.push_back(
                        {std::string(piece), std::move(key), std::move(chars), words});
                }
            }
            if (cut == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(cut + 1);
        }
    }
    return phrases;
}

// The sizes are unsigned, so the smaller one is subtracted from the larger to avoid wrapping
// round.
std::size_t byte_gap(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

// phrase points into the caller's vector, which must not change while a Winner is in use; null
// means that nothing qualified.
struct Winner {
    const ScreenPhrase* phrase = nullptr;
    double similarity = 0.0;
};

// Finds the phrase that best fits the words starting at this index, comparing each phrase with a
// window of exactly as many words as it has.
Winner best_phrase(const std::vector<std::string_view>& words, std::size_t at,
                   const std::vector<ScreenPhrase>& phrases) {
    Winner winner;
    for (const ScreenPhrase& phrase : phrases) {
        if (at + phrase.words > words.size()) {
            continue;
        }
        std::string window(words[at]);
        for (std::size_t i = 1; i < phrase.words; ++i) {
            window += ' ';
            window += words[at + i];
        }
        const std::string key = phrase_key(window);
        // An equal key means the words differ from this phrase at most in case, spacing or
        // punctuation, so this phrase does not replace them. The size limit drops hopeless pairs
        // before the costlier comparison.
        if (key.empty() || key == phrase.key || byte_gap(key.size(), phrase.key.size()) > 3) {
            continue;
        }
        const std::u32string chars = text_rules::decode_chars(key);
        if (chars.front() != phrase.key_chars.front()) {
            continue;
        }
        const double similarity = text_rules::jaro_winkler(chars, phrase.key_chars);
        // "kubernetis" against "kubernetes" has 9 of 10 characters matching: Jaro 0.933, and with
        // the usual prefix bonus 0.96, which passes. The strict comparison lets the earlier phrase
        // win a tie.
        if (similarity >= 0.94 && similarity > winner.similarity) {
            winner = {&phrase, similarity};
        }
    }
    return winner;
}

}  // namespace

std::optional<ScreenContextSnapshot> screen_context_for_dictation(
    const settings::AppSettings& settings, screen_context::ContextCaptureManager& manager,
    const std::optional<ActiveAppContext>& target) {
    if (!settings::field::screen_context_enabled(settings) || !target ||
        is_excluded(settings, target->bundle_id)) {
        return std::nullopt;
    }
    // A failed try_lock counts as having no context, so dictation is not held up. The access
    // object keeps the lock until the lookup below is done.
    const std::optional<screen_context::ContextCaptureManager::Access> access = manager.try_lock();
    if (!access) {
        return std::nullopt;
    }
    return screen_context::find_cached_screen_context(
        access->cache(), target->bundle_id,
        settings::field::screen_context_stale_threshold_ms(settings), wall_clock_ms());
}

history::ScreenContextHistoryMetadata screen_context_history_metadata(
    screen_context::ContextCaptureManager* manager) {
    history::ScreenContextHistoryMetadata metadata;
    metadata.capture_status =
        manager == nullptr
            ? history::ContextCaptureStatus::Disabled
            : manager->screen_context_history_metadata(screen_context::wall_clock_ms()).status;
    return metadata;
}

std::optional<std::vector<std::string>> gather_recognition_hints(
    const settings::AppSettings& settings, const std::optional<ScreenContextSnapshot>& capture,
    const std::optional<ActiveAppContext>& target,
    const std::vector<settings::DictionaryEntry>& dictionary) {
    HintList hints;
    const auto add_trimmed = [&](std::string_view text) {
        const std::string_view trimmed = text::trim(text);
        if (!trimmed.empty()) {
            add_hint_term(hints, trimmed);
        }
    };
    for (const settings::DictionaryEntry& entry : dictionary) {
        add_trimmed(entry.written);
    }
    for (const std::string& word : settings::field::custom_words(settings)) {
        add_trimmed(word);
    }
    // Stays true without a target or with the setting off, since the exclusion list is not
    // consulted then; screen_context_for_dictation returns no capture in either case.
    bool screen_allowed = true;
    if (target && settings::field::screen_context_enabled(settings)) {
        screen_allowed = !is_excluded(settings, target->bundle_id);
        if (screen_allowed) {
            add_hint_term(hints, target->localized_name);
        }
    }
    // Freshness is tested again here because the capture has aged since it was fetched.
    if (screen_allowed && capture && is_fresh(settings, capture_age_ms(*capture))) {
        add_screen_hints(hints, *capture);
    }
    if (hints.terms.empty()) {
        return std::nullopt;
    }
    // terms is a member, not a local variable, so it would be copied without the explicit move.
    return std::move(hints.terms);
}

ScreenPhraseCorrection correct_screen_phrases(std::string_view text,
                                              const ScreenContextSnapshot& capture) {
    const std::vector<ScreenPhrase> phrases = screen_phrases(capture);
    if (phrases.empty() || text::is_blank(text)) {
        return {std::string(text), {}};
    }
    // From here the text is rebuilt from its words joined by single spaces, so line breaks and
    // runs of spaces collapse even if no phrase applies.
    const std::vector<std::string_view> words = text::split_white_space(text);
    std::vector<std::string> pieces;
    std::vector<std::string> applied;
    for (std::size_t at = 0; at < words.size();) {
        const Winner winner = best_phrase(words, at, phrases);
        if (winner.phrase == nullptr) {
            pieces.emplace_back(words[at]);
            ++at;
            continue;
        }
        const std::size_t last = at + winner.phrase->words - 1;
        // The phrase replaces the words, but punctuation at the outer edges of the run survives:
        // with "Kubernetes" on screen, "(kubernetis)," becomes "(Kubernetes),".
        pieces.push_back(split_edge_punctuation(words[at]).first + winner.phrase->text +
                         split_edge_punctuation(words[last]).second);
        applied.push_back(winner.phrase->text);
        // Continues after the replaced run, so no word is used for two corrections.
        at = last + 1;
    }
    return {text::join(pieces, " "), std::move(applied)};
}

// Marks inside the word stay out of both results: "(don't)." gives "(" and ").". A word made only
// of punctuation is returned wholly as the leading part, with an empty trailing part.
std::pair<std::string, std::string> split_edge_punctuation(std::string_view word) {
    const std::string_view core_and_tail = text::trim_start_if(word, text::is_ascii_punctuation);
    const std::string leading(word.substr(0, word.size() - core_and_tail.size()));
    const std::string_view core = text::trim_end_if(core_and_tail, text::is_ascii_punctuation);
    return {leading, std::string(core_and_tail.substr(core.size()))};
}

}  // namespace wim_dax::actions
