#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace wim_dax::http_api {

// Header words (host names, media types) compare without regard to ASCII letter case.
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace wim_dax::http_api
