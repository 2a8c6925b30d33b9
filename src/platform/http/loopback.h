#pragma once

// Our own traffic on this computer never goes through a proxy: the names and addresses of the
// loopback interface, and what the environment's proxy variables become with them left out.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::http {

// "localhost" (and names below it), 127.0.0.0/8 and ::1, with or without IPv6 brackets: the
// hosts libcurl reaches on this computer without asking DNS. A name with a final dot
// ("localhost.", "127.0.0.1.") is none of them.
bool is_loopback_host(std::string_view host);
// Whether the URL's host is a loopback one; false for text that does not parse.
bool is_loopback_url(std::string_view url);

// The proxies that the environment names, read as curl reads them (http_proxy in lower case
// only, https_proxy, all_proxy, no_proxy), a proxy without a scheme taken as http.
struct ProxyEnvironment {
    std::optional<std::string> default_proxy;                    // all_proxy
    std::vector<std::pair<std::string, std::string>> by_scheme;  // {"https", "http://p:3128"}
    // Hosts reached directly: those of no_proxy, then the loopback names.
    std::vector<std::string> direct_hosts;
    bool direct_for_all = false;  // no_proxy is "*"
};

// None when no variable names a proxy.
std::optional<ProxyEnvironment> proxy_environment();

}  // namespace wim_dax::http
