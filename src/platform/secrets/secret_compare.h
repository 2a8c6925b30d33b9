#pragma once

#include <cstddef>
#include <string_view>

namespace wim_dax::secrets {

// Whether two secrets are equal, taking the same time wherever they first differ, so that the
// time of a refusal tells nothing about how much of a guess was right.
inline bool same_secret(std::string_view given, std::string_view expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const char other = expected.empty() ? '\0' : expected[i % expected.size()];
        difference |= static_cast<unsigned char>(given[i] ^ other);
    }
    return difference == 0;
}

}  // namespace wim_dax::secrets
