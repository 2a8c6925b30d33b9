#pragma once

// Large correction imports in both forms the program reads: an export's JSON text and the lines
// of a dictionary file. Pair 0 is "teh" -> "the"; pair n is "word-<n>" -> "Word <n>".

#include <cstddef>
#include <string>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace wim_dax::test {

inline std::string correction_export_json(std::size_t pairs) {
    nlohmann::json elements = nlohmann::json::array();
    for (std::size_t n = 0; n < pairs; ++n) {
        elements.push_back({{"id", n},
                            {"original", n == 0 ? "teh" : fmt::format("word-{}", n)},
                            {"corrected", n == 0 ? "the" : fmt::format("Word {}", n)},
                            {"frequency", 2},
                            {"confidence", 0.9},
                            {"first_seen", 1},
                            {"last_seen", 2},
                            {"is_active", true},
                            {"user_approved", true}});
    }
    return elements.dump();
}

inline std::string correction_dictionary_lines(std::size_t pairs) {
    std::string text = "teh => the\n";
    for (std::size_t n = 1; n < pairs; ++n) {
        text += fmt::format("word-{} => Word {}\n", n, n);
    }
    return text;
}

}  // namespace wim_dax::test
