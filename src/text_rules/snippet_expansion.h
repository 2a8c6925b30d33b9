#pragma once

// Phrase-key expansion: spoken triggers become their stored texts, with dates, times,
// clipboard and selection values filled in.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_records.h"
#include "text_rules/snippet_dates.h"

namespace wim_dax::text_rules {

using settings::Snippet;

struct SnippetExpansionContext {
    std::optional<std::string> clipboard_text;
    std::optional<std::string> selected_text;
    std::optional<std::string> locale;
    // When absent the system's current local date-time is used.
    std::optional<OffsetDateTime> now;
    // Insert slot tokens in place of clipboard and selection values.
    bool protect_values = false;
};

struct SnippetExpansion {
    std::string text;
    // The raw trigger of every applied phrase key, in order, repeats included.
    std::vector<std::string> matched_triggers;
    // Slot token to the value it stands for.
    std::map<std::string, std::string> slots;
    bool limit_exceeded = false;
};

// Which local data an expansion of the text would insert.
struct SnippetLocalDataUse {
    bool uses_clipboard = false;
    bool uses_selected_text = false;
};

// Characters an expansion may produce, slot values counted in place of their tokens.
inline constexpr std::size_t kSnippetOutputLimit = 64000;

SnippetExpansion expand_snippets(std::string_view text, const std::vector<Snippet>& snippets,
                                 const SnippetExpansionContext& context);

SnippetLocalDataUse snippets_use_clipboard(std::string_view text,
                                           const std::vector<Snippet>& snippets);

// A word without its leading and trailing ASCII punctuation, lower-cased.
std::string normalize_trigger_word(std::string_view word);

// "__WIM_DAX_LOCAL_SLOT_" + 32 random lower-case hexadecimal digits + "__".
std::string new_slot_token();

}  // namespace wim_dax::text_rules
