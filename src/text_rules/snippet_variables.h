#pragma once

// The "{{name}}" variables of phrase-key expansions, as every pass that reads them sees them.

#include <string_view>

#include "platform/text/trim.h"

namespace wim_dax::text_rules {

// Walks an expansion: `on_text` gets the literal runs, `on_variable` the name between "{{"
// and the next "}}", trimmed. A "{{" that no "}}" follows is literal text, as is all after it.
template <typename OnText, typename OnVariable>
void scan_expansion(std::string_view expansion, OnText&& on_text, OnVariable&& on_variable) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = expansion.find("{{", at);
        const std::size_t close =
            open == std::string_view::npos ? open : expansion.find("}}", open + 2);
        if (close == std::string_view::npos) {
            if (at < expansion.size()) {
                on_text(expansion.substr(at));
            }
            return;
        }
        if (open > at) {
            on_text(expansion.substr(at, open - at));
        }
        on_variable(text::trim(expansion.substr(open + 2, close - open - 2)));
        at = close + 2;
    }
}

// The part of a trimmed name before its first colon, trimmed; the whole name without a colon.
inline std::string_view variable_key(std::string_view name) {
    return text::trim(name.substr(0, name.find(':')));
}

inline bool is_date_or_time_key(std::string_view key) {
    return key == "date" || key == "time";
}

// Names the expansion engine fills: empty, date or time (with any format), clipboard and
// selected_text.
inline bool is_supported_variable(std::string_view name) {
    return name.empty() || is_date_or_time_key(variable_key(name)) || name == "clipboard" ||
           name == "selected_text";
}

}  // namespace wim_dax::text_rules
