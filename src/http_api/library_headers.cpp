/*
 * Walks a raw header line by line, starting after the request line, and stops at the blank line or
 * at a line without its CRLF; lines without a colon are skipped.
 */
#include "http_api/library_headers.h"

#include <algorithm>

namespace wim_dax::http_api {

httplib::Headers raw_header_fields(std::string_view header) {
    httplib::Headers headers;
    std::size_t start = header.find("\r\n");
    while (start != std::string_view::npos) {
        start += 2;
        const std::size_t end = header.find("\r\n", start);
        if (end == std::string_view::npos || end == start) {
            break;
        }
        const std::string_view line = header.substr(start, end - start);
        if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            // For a value of blanks only, npos is cut to the size, which empties it; below, npos +
            // 1 wraps to 0 and nothing more is removed.
            value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
            value.remove_suffix(value.size() - (value.find_last_not_of(" \t") + 1));
            headers.emplace(std::string(line.substr(0, colon)), std::string(value));
        }
        start = end;
    }
    return headers;
}

}  // namespace wim_dax::http_api
