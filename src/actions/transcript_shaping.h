#pragma once

// Shaping rules between recognition and refinement that are not phrase keys or spoken edits.
// The personal dictionary and the Chinese script conversion are the text rules' own
// (text_rules/personal_dictionary.h, text_rules/chinese_script.h).

#include <optional>
#include <string>
#include <vector>

#include "screen_context/screen_context_snapshot.h"
#include "settings/settings_records.h"

namespace wim_dax::actions {

// The triggers of the expanded phrase keys whose trigger or expansion words appear on screen,
// in phrase-key order; none without a capture.
std::vector<std::string> snippet_context_hits(
    const std::vector<settings::Snippet>& snippets, const std::vector<std::string>& used_triggers,
    const std::optional<screen_context::ScreenContextSnapshot>& capture);

// ASCII punctuation, the controls 9 to 13, the space and Unicode white space.
bool is_punctuation_or_space(char32_t c);

}  // namespace wim_dax::actions
