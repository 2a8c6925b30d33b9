/*
 * Decides whether a host or origin value names this machine. Both checks reduce the value to its
 * host with host_of and compare that, in lower case, with three fixed spellings; no name is
 * resolved. The origin check first refuses control and non-ASCII characters, then strips the
 * scheme, the path and any user part.
 */
#include "http_api/loopback_names.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "http_api/ascii_case.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

// True for empty text, so "localhost:" passes in host_of. The unsigned char matters because
// isdigit is undefined for negative values.
bool all_digits(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "host[:port]" with the host as written; none when the port is not a number.
std::optional<std::string_view> host_of(std::string_view authority) {
    std::string_view host = authority;
    std::string_view rest;
    if (authority.starts_with('[')) {
        const auto end = authority.find(']');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, end + 1);
        rest = authority.substr(end + 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        rest = authority.substr(colon);
    }
    // An unbracketed "::1" is cut at its first colon, which leaves "::1" as the rest; ":1" is not
    // all digits, so it is refused.
    if (!rest.empty() && (rest.front() != ':' || !all_digits(rest.substr(1)))) {
        return std::nullopt;
    }
    return host;
}

bool is_loopback_name(std::string_view host) {
    const std::string name = ascii_lower(host);
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

}  // namespace

bool is_plain_header_value(std::string_view value) {
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool is_loopback_host(std::string_view host) {
    const auto name = host_of(host);
    return name && is_loopback_name(*name);
}

bool is_loopback_origin(std::string_view origin) {
    // A sandboxed or opaque page sends "null"; it names no host of this machine.
    if (!is_plain_header_value(origin)) {
        return false;
    }
    std::string_view value = text::trim_ascii(origin);
    if (value.empty()) {
        return true;
    }
    if (const auto scheme_end = value.find("://"); scheme_end != std::string_view::npos) {
        value.remove_prefix(scheme_end + 3);
    }
    std::string_view authority = value.substr(0, value.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (authority.empty()) {
        return false;
    }
    const auto host = host_of(authority);
    return host && is_loopback_name(*host);
}

}  // namespace wim_dax::http_api
