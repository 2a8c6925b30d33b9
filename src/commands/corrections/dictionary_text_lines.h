#pragma once

// Pairs in UTF-8 text: arrow or equals lines, comma, tab or semicolon tables with or without a
// header row, plain word lists, and word lists with affix flags after a slash.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/corrections/dictionary_formats.h"

namespace wim_dax::commands::corrections {

// `word_list` is set for files whose entries may carry flags ("colour/MS") under a count line.
std::expected<std::vector<DictionaryImportEntry>, std::string> parse_dictionary_lines(
    std::string_view data, bool word_list);

}  // namespace wim_dax::commands::corrections
