#pragma once

// Replacement pairs found in parsed JSON and property-list documents, and the rules every
// dictionary format shares: cleaning a term, naming a field, making and de-duplicating entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <plist/plist.h>
#include <nlohmann/json.hpp>

#include "correction_tracker/correction_store.h"

namespace wim_dax::commands::corrections {

using correction_tracker::DictionaryImportEntry;

// White space, then double quotes, then apostrophes, then white space off both ends.
std::string clean_dictionary_term(std::string_view term);
// Trimmed, unquoted, lower-cased, without spaces, hyphens and underscores.
std::string normalize_dictionary_field_name(std::string_view name);
// None unless both cleaned texts are non-empty.
std::optional<DictionaryImportEntry> dictionary_entry_from_pair(std::string_view original,
                                                                std::string_view corrected);
// The first of entries equal ignoring case stays; order is kept.
std::vector<DictionaryImportEntry> dedupe_dictionary_entries(
    const std::vector<DictionaryImportEntry>& entries);

// Object members are visited in ascending byte order of their names.
std::vector<DictionaryImportEntry> dictionary_entries_from_json(const nlohmann::json& value);
std::vector<DictionaryImportEntry> dictionary_entries_from_plist(plist_t value);

}  // namespace wim_dax::commands::corrections
