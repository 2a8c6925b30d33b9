#pragma once

// The catalogue's rows as the pages' command table and type list give them, written down apart
// from the code that builds the catalogue.

#include <string_view>
#include <vector>

#include "bindings/type_table.h"

namespace wim_dax::bindings::test {

struct CommandKeys {
    int number;
    std::string_view name;
    std::vector<std::string_view> wire_keys;
};

struct TypeHeading {
    std::string_view name;
    std::string_view module_path;
    TypeKind kind;
};

const std::vector<CommandKeys>& command_keys();
// The numbers of the commands that run asynchronously.
const std::vector<int>& async_numbers();
const std::vector<TypeHeading>& type_headings();

}  // namespace wim_dax::bindings::test
