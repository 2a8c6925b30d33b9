#pragma once

// The catalogue's rows as the pages' command table and type list give them, written down apart
// from the code that builds the catalogue.

#include <string_view>
#include <vector>

#include "bindings/type_table.h"

namespace wim_dax::bindings::test {

// A command's row, found in the catalogue by its name.
struct CommandTableRow {
    std::string_view name;
    std::vector<std::string_view> wire_keys;
    std::vector<std::string_view> shapes;  // in the notation of shape_text
    std::string_view result;               // empty: no result
};

// A command's doc text as quoted, in its stored form: the start of the command's text.
struct QuotedDocs {
    std::string_view command;
    std::string_view text;
};

struct TypeHeading {
    std::string_view name;
    std::string_view module_path;
    TypeKind kind;
};

const std::vector<CommandTableRow>& command_table();
const std::vector<QuotedDocs>& quoted_docs();
const std::vector<TypeHeading>& type_headings();

}  // namespace wim_dax::bindings::test
