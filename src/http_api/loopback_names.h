#pragma once

// Whether a Host or Origin header names this machine's loopback interface. A web page that
// points a host name at 127.0.0.1 sends its own name, and is refused.

#include <string_view>

namespace wim_dax::http_api {

// 127.0.0.1, localhost or [::1], with any port, letters in any case.
bool is_loopback_host(std::string_view host);

// An Origin header value that may reach the interface: blank, or a URI or bare authority
// whose host is localhost, 127.0.0.1 or [::1], whatever its scheme and port. "null" and a
// value with a byte outside visible ASCII and tab are foreign.
bool is_loopback_origin(std::string_view origin);

// Visible ASCII and tab only.
bool is_plain_header_value(std::string_view value);

}  // namespace wim_dax::http_api
