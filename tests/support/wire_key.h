#pragma once

#include <string>
#include <string_view>

namespace wim_dax::test {

// A declared snake_case name as the pages send it: split at underscores, every part after the
// first capitalised, joined.
inline std::string lower_camel(std::string_view name) {
    std::string key;
    bool upper = false;
    for (const char c : name) {
        if (c == '_') {
            upper = true;
            continue;
        }
        key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return key;
}

}  // namespace wim_dax::test
