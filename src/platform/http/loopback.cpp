/*
 * Tells from the text of a host, without a lookup, whether it is this computer, and turns the
 * environment's proxy variables into proxies plus a list of hosts reached directly. The URL test
 * takes the host from parse_url and leaves the verdict to the host test. The variables are read
 * afresh on every call, and nothing is kept between calls.
 */
#include "platform/http/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/http/http_client.h"

namespace wim_dax::http {
namespace {

constexpr std::string_view kLocalhost = "localhost";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The lower-case name wins. An empty value counts as unset, so an empty all_proxy still lets
// ALL_PROXY decide.
std::optional<std::string> variable(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        if (name == nullptr) {
            continue;
        }
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::string with_scheme(std::string proxy) {
    return proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> listed_hosts(std::string_view list) {
    std::vector<std::string> hosts;
    while (!list.empty()) {
        const auto comma = list.find(',');
        // Without a comma the substring runs to the end of the list. Blank entries are dropped:
        // "a, ,b" gives "a" and "b".
        if (std::string host = trimmed(list.substr(0, comma)); !host.empty()) {
            hosts.push_back(std::move(host));
        }
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return hosts;
}

}  // namespace

// The suffix is compared with its dot, so "app.localhost" matches while "mylocalhost" and a bare
// ".localhost" do not.
bool is_loopback_host(std::string_view host) {
    // inet_pton does not take brackets, so "[::1]" has to become "::1" first.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // A name with a final dot is looked up through DNS by libcurl, so it may lead anywhere.
    if (equals_ignoring_case(host, kLocalhost) ||
        (host.size() > kLocalhost.size() + 1 &&
         equals_ignoring_case(host.substr(host.size() - kLocalhost.size() - 1), ".localhost"))) {
        return true;
    }
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool is_loopback_url(std::string_view url) {
    const auto parts = parse_url(url);
    return parts && is_loopback_host(parts->host);
}

std::optional<ProxyEnvironment> proxy_environment() {
    ProxyEnvironment proxies;
    if (auto all = variable("all_proxy", "ALL_PROXY")) {
        proxies.default_proxy = with_scheme(std::move(*all));
    }
    // Only the lower-case http_proxy: a CGI program's HTTP_PROXY comes from a request header.
    if (auto http = variable("http_proxy", nullptr)) {
        proxies.by_scheme.emplace_back("http", with_scheme(std::move(*http)));
    }
    if (auto https = variable("https_proxy", "HTTPS_PROXY")) {
        proxies.by_scheme.emplace_back("https", with_scheme(std::move(*https)));
    }
    // A no_proxy alone gives none, since without a proxy there is nothing to bypass.
    if (!proxies.default_proxy && proxies.by_scheme.empty()) {
        return std::nullopt;
    }
    const auto bypassed = variable("no_proxy", "NO_PROXY");
    proxies.direct_hosts = listed_hosts(bypassed.value_or(""));
    proxies.direct_for_all =
        std::ranges::find(proxies.direct_hosts, "*") != proxies.direct_hosts.end();
    // Added even when no_proxy is unset, so loopback hosts are listed as direct whenever a proxy
    // is.
    for (const char* host : {"localhost", "127.0.0.0/8", "::1"}) {
        proxies.direct_hosts.emplace_back(host);
    }
    return proxies;
}

}  // namespace wim_dax::http
