/*
 * Turns a stored name into CamelCase by dropping underscores and capitalising the first letter of
 * each word; characters other than a to z are kept unchanged.
 */
#include "settings/variant_names.h"

namespace wim_dax::settings {

std::string camel_case_of_stored_name(std::string_view stored) {
    std::string name;
    bool word_start = true;
    for (const char c : stored) {
        if (c == '_') {
            word_start = true;
            continue;
        }
        name.push_back(word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        word_start = false;
    }
    return name;
}

}  // namespace wim_dax::settings
