#pragma once

// The HTTP library's headers of a request, as the routes read them.

#include <httplib.h>

#include <string>
#include <string_view>
#include <vector>

#include "http_api/api_request.h"

namespace wim_dax::http_api {

class LibraryHeaders final : public RequestHeaders {
public:
    // `headers` outlives this view.
    explicit LibraryHeaders(const httplib::Headers& headers) : headers_(headers) {}

    std::vector<std::string_view> values(const std::string& name) const override {
        const auto [first, last] = headers_.equal_range(name);
        std::vector<std::string_view> found;
        for (auto it = first; it != last; ++it) {
            found.emplace_back(it->second);
        }
        return found;
    }

private:
    const httplib::Headers& headers_;
};

// The fields of a raw request header, judged well-formed by the header gate, as the library
// reads them: the name up to the colon, the value trimmed of spaces and tabs.
httplib::Headers raw_header_fields(std::string_view header);

}  // namespace wim_dax::http_api
