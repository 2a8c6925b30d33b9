/*
 * Words the failures of a model download for the user. One path starts from an HTTP status, the
 * other from a request that got no answer, where the proxy settings in the environment decide
 * whether the proxy or the host is named. A hint about placing the file by hand can be added to
 * either sentence. Nothing here sends a request or keeps state.
 */
#include "models/download_failure.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/http/http_client.h"
#include "platform/http/loopback.h"
#include "platform/text/unicode_case.h"

namespace wim_dax::models {
namespace {

// A proxy address without a user name or password before its host.
std::string without_credentials(std::string proxy) {
    const auto scheme_end = proxy.find("://");
    const auto start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const auto at = proxy.find('@', start);
    const auto slash = proxy.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        proxy.erase(start, at + 1 - start);
    }
    while (proxy.ends_with('/')) {
        proxy.pop_back();
    }
    return proxy;
}

// curl's rule: the host itself or a name below it; a leading dot is the same as none.
bool listed(std::string_view host, std::string_view entry) {
    if (entry.starts_with('.')) {
        entry.remove_prefix(1);
    }
    // Both sides are lowered because host names ignore case. The dot in the suffix test keeps
    // whole labels: "example.org" covers "hub.example.org" but not "myexample.org".
    const std::string lowered = text::to_lower_ascii(host);
    const std::string wanted = text::to_lower_ascii(entry);
    return lowered == wanted || (lowered.size() > wanted.size() && lowered.ends_with("." + wanted));
}

// Makes a text fit to be followed by another sentence: "timed out\n" becomes "timed out.", while a
// text ending in a full stop or a closing bracket gets nothing added. An empty text stays empty.
std::string ended(std::string_view text) {
    std::string sentence(text);
    while (!sentence.empty() && (sentence.back() == ' ' || sentence.back() == '\n')) {
        sentence.pop_back();
    }
    if (!sentence.empty() && sentence.back() != '.' && sentence.back() != ')') {
        sentence += '.';
    }
    return sentence;
}

}  // namespace

std::string server_answer_sentence(int status) {
    const std::string code = http::status_with_reason(status);
    // A 407 comes from the proxy, not from the model server, so it must not share the sentence for
    // 401 and 403.
    if (status == 407) {
        return fmt::format("The proxy refused the download: it asks for a login (HTTP {}).", code);
    }
    if (status == 401 || status == 403) {
        return fmt::format("The server refused the download (HTTP {}).", code);
    }
    if (status == 404 || status == 410) {
        return fmt::format("The server does not have the model file (HTTP {}).", code);
    }
    if (status == 429) {
        return fmt::format(
            "The server is limiting downloads from this computer (HTTP {}); try again later.",
            code);
    }
    if (status >= 500) {
        return fmt::format("The server could not send the model file (HTTP {}); try again later.",
                           code);
    }
    // What is left, such as 400 or an unfollowed redirect, gets the bare status, as no cause can
    // be named.
    return fmt::format("The server answered HTTP {} instead of sending the model file.", code);
}

// The exceptions come first: a direct connection for all hosts, a loopback host or a listed host
// beats any proxy setting. After that a proxy set for the URL's scheme wins over the default one.
// An address that cannot be parsed gives none.
std::optional<std::string> proxy_for_url(std::string_view url) {
    const auto parts = http::parse_url(url);
    const auto proxies = http::proxy_environment();
    if (!parts || !proxies || proxies->direct_for_all || http::is_loopback_host(parts->host)) {
        return std::nullopt;
    }
    if (std::ranges::any_of(proxies->direct_hosts,
                            [&](const std::string& entry) { return listed(parts->host, entry); })) {
        return std::nullopt;
    }
    const auto by_scheme = std::ranges::find(proxies->by_scheme, parts->scheme,
                                             &std::pair<std::string, std::string>::first);
    if (by_scheme != proxies->by_scheme.end()) {
        // The result ends up in a sentence on screen, so the login is cut off on both ways out.
        return without_credentials(by_scheme->second);
    }
    if (proxies->default_proxy) {
        return without_credentials(*proxies->default_proxy);
    }
    return std::nullopt;
}

std::string no_answer_sentence(std::string_view url, std::string_view detail) {
    if (const auto proxy = proxy_for_url(url)) {
        return fmt::format(
            "Could not download through the proxy {} that this computer's proxy settings name "
            "({}). Check that the proxy runs, or change the proxy settings.",
            *proxy, detail);
    }
    const auto parts = http::parse_url(url);
    // An address that does not parse is shown whole, since it has no host to name.
    return fmt::format("Could not reach {} ({}). Check the network connection.",
                       parts ? parts->host : std::string(url), detail);
}

std::string with_place_file_hint(std::string_view failure,
                                 const std::filesystem::path& models_dir) {
    // The failure is closed with a full stop first, so that the hint reads as a sentence of its
    // own.
    return fmt::format(
        "{} You can also place a model file in models/stt/ of the data folder "
        "({}/) yourself.",
        ended(failure), models_dir.string());
}

}  // namespace wim_dax::models
