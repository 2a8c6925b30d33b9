#pragma once

// The token that protects the local HTTP interface.

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secrets/secret_store.h"

namespace wim_dax::core {

inline constexpr std::string_view kLoopbackTokenAccount = "http_api:loopback_token";

class LoopbackToken {
public:
    explicit LoopbackToken(secrets::SecretStore& store) : store_(store) {}

    // The token of the keyring; without one, `preferred` (trimmed, when not blank) or a fresh
    // token is stored and returned. One caller at a time creates it, so that the cache and the
    // keyring always agree.
    std::expected<std::string, std::string> get_or_create(
        std::optional<std::string_view> preferred = std::nullopt);

    // A fresh token replaces the stored one; the old token stops working at once.
    std::expected<std::string, std::string> rotate();

    void cache(std::string token);
    std::optional<std::string> cached() const;

private:
    secrets::SecretStore& store_;
    std::mutex create_mutex_;
    mutable std::mutex cache_mutex_;
    std::optional<std::string> cache_;
};

// 64 lower-case hexadecimal characters: two random version-4 UUIDs without hyphens.
std::string generate_loopback_token();

// The token of an "Authorization: Bearer <token>" value; none for any other form.
std::optional<std::string> parse_bearer_token(std::string_view header_value);

}  // namespace wim_dax::core
