/*
 * Sends one blocking chat request through libcurl and reduces the answer to the text of its first
 * choice. There are three outcomes: an error text when the transfer fails, the status is outside
 * 2xx or the body is not JSON; an empty optional when the JSON holds no such text; and otherwise
 * the text. The loopback test stands apart: chat_completion does not call it but relies on the
 * request's own `local` flag.
 */
#include "text_rules/openai_chat.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "settings/settings_reader.h"
#include "text_rules/unicode_chars.h"

namespace wim_dax::text_rules {
namespace {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class CurlHeaders {
public:
    void add(const std::string& line) {
        // On failure curl returns null and leaves the list as it was, so the old list stays owned
        // and only this line is missing.
        curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
        if (grown != nullptr) {
            // Ownership must be let go before the reset. Appending to a non-empty list returns the
            // same head, and a plain reset would free the list just extended.
            list_.release();
            list_.reset(grown);
        }
    }
    curl_slist* get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, ListFree> list_;
};

// curl may call this many times for one answer, with chunks that have no terminating null.
// Returning anything but the full byte count makes curl abort the transfer. `target` must be the
// std::string set as CURLOPT_WRITEDATA.
size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void ensure_curl_initialised() {
    // A static local is initialised once even when several threads arrive together, so the global
    // setup does not run twice.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// Strips all trailing slashes, so bases ending in "/v1", "/v1/" and "/v1//" all give
// "/v1/chat/completions".
std::string endpoint(std::string_view base_url) {
    while (base_url.ends_with('/')) {
        base_url.remove_suffix(1);
    }
    return std::string(base_url) + "/chat/completions";
}

std::string request_body(const ChatRequest& request) {
    nlohmann::ordered_json body = {{"model", request.model},
                                   {"messages",
                                    {{{"role", "system"}, {"content", request.system_prompt}},
                                     {{"role", "user"}, {"content", request.user_message}}}}};
    // Invalid UTF-8 in the prompt or message is sent as the replacement character; the default
    // handler would throw instead.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<std::optional<std::string>, std::string> content_of(std::string_view answer) {
    auto json = settings::parse_json_text(answer);
    if (!json) {
        return std::unexpected(fmt::format("Invalid chat response: {}", json.error()));
    }
    // On a value that is not an object, find() gives end() and does not throw, so the type can be
    // tested afterwards.
    const auto choices = json->find("choices");
    if (!json->is_object() || choices == json->end() || !choices->is_array() || choices->empty()) {
        return std::optional<std::string>();
    }
    const nlohmann::json& first = choices->front();
    // The key must be known to exist first, because operator[] on a const object has undefined
    // behaviour for a missing key.
    if (!first.is_object() || !first.contains("message") || !first["message"].is_object()) {
        return std::optional<std::string>();
    }
    const nlohmann::json& message = first["message"];
    const auto content = message.find("content");
    // A null content counts as no text, not as an error.
    if (content == message.end() || !content->is_string()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(content->get<std::string>());
}

// Drops user information and port: "name@localhost:8080" gives "localhost". An IPv6 host is cut at
// its brackets instead, since it contains colons itself. An unclosed bracket gives an empty host,
// which matches nothing.
std::string_view host_of(std::string_view authority) {
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string_view()
                                               : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool is_loopback_ipv4(std::string_view host) {
    int octets = 0;
    std::size_t at = 0;
    // The `<=` allows one more pass when the host is empty or ends in a dot; that pass sees an
    // empty part and rejects the host.
    while (at <= host.size()) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        const std::string_view part = host.substr(at, dot - at);
        // The length and digit tests must come before std::stoi, which throws on text without
        // digits or on a number too large.
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(part)) > 255) {
            return false;
        }
        if (octets == 0 && part != "127") {
            return false;
        }
        ++octets;
        at = dot + 1;
    }
    // Short forms such as "127.1" are turned down here.
    return octets == 4;
}

}  // namespace

bool is_loopback_base_url(std::string_view base_url) {
    const std::string lower = to_lower_ascii(trim(base_url));
    // `rest` and `host` are views into `lower`, which must stay alive until the comparison below.
    std::string_view rest = lower;
    if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("https://")) {
        rest.remove_prefix(8);
    } else {
        return false;
    }
    // The authority is cut off first, so that an "@" or ":" in the path or query can't be taken
    // for part of the host.
    const std::string_view host = host_of(rest.substr(0, rest.find_first_of("/?#")));
    return host == "localhost" || host == "::1" || is_loopback_ipv4(host);
}

std::expected<std::optional<std::string>, std::string> chat_completion(const ChatRequest& request) {
    ensure_curl_initialised();
    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    if (!easy) {
        return std::unexpected("Failed to create an HTTP client.");
    }
    const std::string url = endpoint(request.base_url);
    const std::string body = request_body(request);
    std::string answer;
    CurlHeaders headers;
    headers.add("Content-Type: application/json");
    if (!request.api_key.empty()) {
        headers.add("Authorization: Bearer " + request.api_key);
    }
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // curl copies neither the body nor the header list, so `body` and `headers` must live until
    // the transfer is done.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    // curl reads this as whole seconds for the entire transfer, and 0 as no limit.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed; its 3xx status becomes an error below.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.local) {
        // The asterisk turns off proxies for every host, including those set in the environment,
        // so a local request goes straight to its server.
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    }
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        return std::unexpected(
            fmt::format("Request to {} failed: {}", url, curl_easy_strerror(code)));
    }
    // curl reports success for any complete HTTP answer, even a 404 or 500, so the status needs
    // its own check.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
        return std::unexpected(fmt::format("The service answered with HTTP status {}: {}", status,
                                           answer.substr(0, 500)));
    }
    return content_of(answer);
}

}  // namespace wim_dax::text_rules
