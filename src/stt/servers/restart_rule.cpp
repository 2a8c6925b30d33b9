/*
 * Classifies an error by searching its text for fixed phrases, ignoring ASCII case.
 */
#include "stt/servers/restart_rule.h"

#include <algorithm>
#include <string>

namespace wim_dax::stt::servers {

bool is_restart_worthy_error(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    });
    const auto contains = [&](std::string_view word) {
        return lower.find(word) != std::string::npos;
    };
    if (contains("http ") || contains("status code") || contains("status:")) {
        return false;
    }
    return std::ranges::any_of(
        std::initializer_list<std::string_view>{"error sending request", "connection refused",
                                                "connection reset", "connection closed",
                                                "broken pipe", "timed out", "timeout"},
        contains);
}

}  // namespace wim_dax::stt::servers
