#pragma once

// The user's personal dictionary: spoken forms replaced by their written forms.

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_records.h"

namespace wim_dax::text_rules {

struct DictionaryPass {
    std::string text;
    // The written forms that were applied, sorted, each once.
    std::vector<std::string> hits;
};

DictionaryPass apply_personal_dictionary(std::string_view text,
                                         const std::vector<settings::DictionaryEntry>& entries);

}  // namespace wim_dax::text_rules
