#include "cli/api_connection.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <fmt/core.h>

#include "app/secrets/loopback_token.h"
#include "platform/text/trim.h"

namespace wim_dax::cli {
std::uint16_t api_port_from(std::optional<std::string_view> value) {
    if (!value) {
        return kDefaultApiPort;
    }
    std::string_view digits = value->starts_with('+') ? value->substr(1) : *value;
    if (digits.empty() ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return kDefaultApiPort;
    }
    std::uint16_t port = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return parsed.ec == std::errc{} ? port : kDefaultApiPort;
}

std::optional<std::string> api_token_from(std::optional<std::string_view> value,
                                          secrets::SecretStore& store) {
    if (value && !text::trim_ascii(*value).empty()) {
        return std::string(text::trim_ascii(*value));
    }
    auto stored = store.get(app::kLoopbackTokenAccount);
    if (!stored) {
        std::fputs(
            fmt::format("warning: could not read Wim Dax local API token from keychain: {}\n",
                        stored.error())
                .c_str(),
            stderr);
        return std::nullopt;
    }
    if (!*stored || text::trim_ascii(**stored).empty()) {
        return std::nullopt;
    }
    return std::string(text::trim_ascii(**stored));
}

std::string api_base_url(std::uint16_t port) {
    return fmt::format("http://127.0.0.1:{}", port);
}

}  // namespace wim_dax::cli
