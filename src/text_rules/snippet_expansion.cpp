/*
 * Replaces spoken triggers in a text with their expansions. expand_snippets splits the text at
 * white space, looks up the longest run of normalised words at each position in a TriggerTable,
 * lets ExpansionFiller fill in the variables, and joins the pieces again. The filler writes
 * protected values straight into the result's slots, while OutputBudget stops the run early if the
 * output grows too long. Passing the limit discards all the work and returns the original text
 * with the flag set. snippets_use_clipboard repeats the same expansion without local data to learn
 * which phrase keys apply.
 */
#include "text_rules/snippet_expansion.h"

#include <algorithm>
#include <unordered_map>

#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "text_rules/random_id.h"
#include "text_rules/snippet_variables.h"

namespace wim_dax::text_rules {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::text_rules::snippets";

// Points into the caller's snippet list, which must outlive the table. The count is that of the
// normalised trigger.
struct Candidate {
    const Snippet* snippet;
    std::size_t word_count;
};

// The enabled phrase keys by normalised trigger; of equal triggers the one that comes first
// (most words first, then list order) is kept.
class TriggerTable {
public:
    explicit TriggerTable(const std::vector<Snippet>& snippets) {
        std::vector<std::pair<std::size_t, const Snippet*>> enabled;
        for (const Snippet& snippet : snippets) {
            if (snippet.enabled) {
                enabled.emplace_back(text::word_count(snippet.trigger), &snippet);
            }
        }
        std::stable_sort(enabled.begin(), enabled.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        // try_emplace ignores later duplicates, so the sort above decides who wins: "Mail" and
        // "mail!" both become "mail", and the one listed first stays.
        for (const auto& [raw_word_count, snippet] : enabled) {
            std::vector<std::string> words;
            for (const std::string_view word : text::split_white_space(snippet->trigger)) {
                words.push_back(normalize_trigger_word(word));
            }
            std::string normalized = text::join(words, " ");
            const std::size_t count = text::word_count(normalized);
            longest_ = std::max(longest_, count);
            by_trigger_.try_emplace(std::move(normalized), Candidate{snippet, count});
        }
    }

    std::size_t longest() const { return longest_; }

    const Snippet* find(const std::string& key, std::size_t words) const {
        const auto found = by_trigger_.find(key);
        // A word of bare punctuation normalises to nothing but still takes a place in the spoken
        // key, so equal keys can span different numbers of words; those are rejected. An empty
        // trigger has count 0 and can't match either, which is why expand_snippets may take the
        // first and last word of a matched trigger.
        if (found == by_trigger_.end() || found->second.word_count != words) {
            return nullptr;
        }
        return found->second.snippet;
    }

private:
    std::unordered_map<std::string, Candidate> by_trigger_;
    std::size_t longest_ = 0;
};

std::size_t leading_punctuation(std::string_view word) {
    return word.size() - text::trim_start_if(word, text::is_ascii_punctuation).size();
}

std::size_t trailing_punctuation(std::string_view word) {
    return word.size() - text::trim_end_if(word, text::is_ascii_punctuation).size();
}

// Fills the variables of one expansion.
class ExpansionFiller {
public:
    ExpansionFiller(const SnippetExpansionContext& context,
                    std::map<std::string, std::string>& slots)
        : context_(context), slots_(slots) {}

    // Inserted values are not scanned again: clipboard text containing "{{date}}" goes in as it
    // stands.
    std::string fill(std::string_view expansion) {
        std::string out;
        scan_expansion(
            expansion, [&](std::string_view text) { out += text; },
            [&](std::string_view name) { out += value_of(name); });
        return out;
    }

private:
    std::string value_of(std::string_view name) {
        const std::string_view key = variable_key(name);
        if (is_date_or_time_key(key)) {
            // Only the first colon separates the name from the format, so "time:%H:%M" yields the
            // format "%H:%M".
            const std::size_t colon = name.find(':');
            if (colon != std::string_view::npos) {
                return format_date_time(now(), text::trim(name.substr(colon + 1)));
            }
            const std::optional<std::string_view> locale =
                context_.locale ? std::optional<std::string_view>(*context_.locale) : std::nullopt;
            return key == "date" ? format_snippet_date(now(), locale)
                                 : format_snippet_time(now(), locale);
        }
        if (name == "clipboard") {
            return local_value(context_.clipboard_text);
        }
        if (name == "selected_text") {
            return local_value(context_.selected_text);
        }
        // Unknown names are put back in their braces, so they stay visible in the output.
        return "{{" + std::string(name) + "}}";
    }

    // A missing value becomes empty text and takes no slot, even when values are protected. Each
    // protected occurrence gets a token of its own, so the same clipboard text used twice fills
    // two slots.
    std::string local_value(const std::optional<std::string>& value) {
        if (!value) {
            return {};
        }
        if (!context_.protect_values) {
            return *value;
        }
        std::string token = new_slot_token();
        slots_.emplace(token, *value);
        return token;
    }

    // The clock is read at most once per filler, so all dates and times of one expansion agree
    // even if midnight passes meanwhile.
    const OffsetDateTime& now() {
        if (!now_) {
            now_ = context_.now ? *context_.now : local_now();
        }
        return *now_;
    }

    const SnippetExpansionContext& context_;
    std::map<std::string, std::string>& slots_;
    std::optional<OffsetDateTime> now_;
};

// The running character count of the output against the limit.
class OutputBudget {
public:
    // Both kinds add one character for the joining space, but only a plain word must have room for
    // it. With 63,990 used, a word of 10 needs 11 and is refused, while an expansion of 10 just
    // fits.
    bool take_word(std::size_t chars) { return take(chars, chars + 1); }
    bool take_piece(std::size_t chars) { return take(chars, chars); }

private:
    bool take(std::size_t chars, std::size_t needed) {
        if (used_ + needed > kSnippetOutputLimit) {
            return false;
        }
        used_ += chars + 1;
        return true;
    }
    std::size_t used_ = 0;
};

// Recounts the output as if each token were already replaced by its value. A token has 55
// characters, so a 200-character value adds 145 and a 5-character one takes off 50, hence the
// signed arithmetic. The running budget can't see this, since it counts tokens as they are.
bool within_limit(const std::string& text, const std::map<std::string, std::string>& slots) {
    long long chars = static_cast<long long>(text::char_count(text));
    for (const auto& [token, value] : slots) {
        chars +=
            static_cast<long long>(text::char_count(value)) - static_cast<long long>(token.size());
    }
    return chars <= static_cast<long long>(kSnippetOutputLimit);
}

SnippetExpansion unchanged(std::string_view text, bool limit_exceeded) {
    return SnippetExpansion{.text = std::string(text), .limit_exceeded = limit_exceeded};
}

}  // namespace

std::string normalize_trigger_word(std::string_view word) {
    return text::to_lower(text::trim_if(word, text::is_ascii_punctuation));
}

std::string new_slot_token() {
    return "__WIM_DAX_LOCAL_SLOT_" + random_uuid_hex() + "__";
}

SnippetExpansion expand_snippets(std::string_view text, const std::vector<Snippet>& snippets,
                                 const SnippetExpansionContext& context) {
    // This early return keeps the white space of the text, which the split and join below would
    // reduce to single spaces.
    if (snippets.empty() || text::is_blank(text)) {
        return unchanged(text, false);
    }
    const TriggerTable table(snippets);
    const std::vector<std::string_view> spoken = text::split_white_space(text);
    std::vector<std::string> normalized;
    normalized.reserve(spoken.size());
    for (const std::string_view word : spoken) {
        normalized.push_back(normalize_trigger_word(word));
    }

    SnippetExpansion result;
    ExpansionFiller filler(context, result.slots);
    OutputBudget budget;
    std::vector<std::string> pieces;
    std::string key;
    for (std::size_t p = 0; p < spoken.size();) {
        const Snippet* match = nullptr;
        // Starts with the longest window that both the table and the remaining words allow, so "my
        // email address" wins over "my email" when both are triggers. After a hit, m is the number
        // of spoken words it covers.
        std::size_t m = std::min(table.longest(), spoken.size() - p);
        for (; m > 0; --m) {
            key = normalized[p];
            for (std::size_t i = 1; i < m; ++i) {
                key += ' ';
                key += normalized[p + i];
            }
            match = table.find(key, m);
            if (match != nullptr) {
                break;
            }
        }
        if (match == nullptr) {
            if (!budget.take_word(text::char_count(spoken[p]))) {
                return unchanged(text, true);
            }
            // The word is kept as spoken, with its case and punctuation; the normalised form
            // serves only for lookup.
            pieces.emplace_back(spoken[p]);
            ++p;
            continue;
        }
        const std::vector<std::string_view> trigger_words = text::split_white_space(match->trigger);
        const std::string_view first = spoken[p];
        const std::string_view last = spoken[p + m - 1];
        const std::size_t lead = leading_punctuation(first);
        const std::size_t lead_trigger = leading_punctuation(trigger_words.front());
        const std::size_t trail = trailing_punctuation(last);
        const std::size_t trail_trigger = trailing_punctuation(trigger_words.back());
        // Punctuation around the spoken trigger survives, less as many characters as the trigger
        // has itself. With trigger "sig", "(sig)," gives "(" + expansion + "),"; with trigger
        // "sig.", "sig.," keeps only the last comma.
        std::string piece(first.substr(0, lead > lead_trigger ? lead - lead_trigger : 0));
        piece += filler.fill(match->expansion);
        if (trail > trail_trigger) {
            piece += last.substr(last.size() - (trail - trail_trigger));
        }
        const std::size_t chars = text::char_count(piece);
        if (!budget.take_piece(chars)) {
            return unchanged(text, true);
        }
        // Logs the trigger and a length, not the piece, which may hold clipboard or selected text.
        log::debug(kLogTarget, "Snippet expanded: '{}' ({} output characters)", match->trigger,
                   chars);
        pieces.push_back(std::move(piece));
        result.matched_triggers.push_back(match->trigger);
        // Skips all the matched words; the expansion is not searched for further triggers.
        p += m;
    }
    result.text = text::join(pieces, " ");
    if (!within_limit(result.text, result.slots)) {
        return unchanged(text, true);
    }
    return result;
}

SnippetLocalDataUse snippets_use_clipboard(std::string_view text,
                                           const std::vector<Snippet>& snippets) {
    // The empty context makes clipboard and selection values empty, so their length can't push
    // this trial run over the limit. If the limit is passed anyway, no triggers are reported and
    // both flags stay false.
    const SnippetExpansion expansion = expand_snippets(text, snippets, {});
    SnippetLocalDataUse use;
    for (const Snippet& snippet : snippets) {
        // Phrase keys are recognised by trigger text, ignoring ASCII case, because the result
        // lists triggers and not the records they came from.
        const bool applied =
            std::any_of(expansion.matched_triggers.begin(), expansion.matched_triggers.end(),
                        [&](const std::string& trigger) {
                            return text::equals_ignore_ascii_case(trigger, snippet.trigger);
                        });
        if (!applied) {
            continue;
        }
        scan_expansion(
            snippet.expansion, [](std::string_view) {},
            [&](std::string_view name) {
                // The flags only ever go from false to true, gathering the needs of all applied
                // phrase keys.
                use.uses_clipboard = use.uses_clipboard || name == "clipboard";
                use.uses_selected_text = use.uses_selected_text || name == "selected_text";
            });
    }
    return use;
}

}  // namespace wim_dax::text_rules
