/*
 * Keeps one token in the secret store with a copy in memory, and extracts the token from an
 * Authorization header value. get_or_create() and rotate() hold create_mutex_ from start to end
 * and take cache_mutex_ inside it, so the locks must not be nested the other way round. Readers of
 * cached() need the second lock alone and do not wait for the store.
 */
#include "core/secrets/loopback_token.h"

#include <cctype>

#include "platform/log/log.h"
#include "platform/random/random.h"

namespace wim_dax::core {
namespace {

bool is_ascii_space(char c) {
    // The range from tab to carriage return also covers newline, vertical tab and form feed,
    // whatever the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string generate_loopback_token() {
    return random::uuid_v4_simple() + random::uuid_v4_simple();
}

std::expected<std::string, std::string> LoopbackToken::get_or_create(
    std::optional<std::string_view> preferred) {
    std::lock_guard creating(create_mutex_);
    std::optional<std::string> candidate;
    if (preferred && !trim_ascii(*preferred).empty()) {
        candidate = std::string(trim_ascii(*preferred));
    }
    const auto stored = store_.get(kLoopbackTokenAccount);
    // A blank stored token counts as absent. One that is not blank wins over the preferred one and
    // is returned untrimmed.
    if (stored && *stored && !trim_ascii(**stored).empty()) {
        cache(**stored);
        return **stored;
    }
    const std::string token = candidate.value_or(generate_loopback_token());
    auto written = store_.set(kLoopbackTokenAccount, token);
    // A failed read also leads to a write, which replaces the unreadable item. If that write fails
    // too, the message carries both reasons.
    if (stored) {
        if (!written) {
            return std::unexpected(written.error());
        }
    } else {
        if (!written) {
            return std::unexpected(
                "Failed to recover unreadable HTTP API credential after read error (" +
                stored.error() + "): " + written.error());
        }
        log::warn("secret_store",
                  "Recovered unreadable Local API token credential after keychain read failure: "
                  "{}",
                  stored.error());
    }
    cache(token);
    return token;
}

std::expected<std::string, std::string> LoopbackToken::rotate() {
    std::lock_guard creating(create_mutex_);
    std::string token = generate_loopback_token();
    // The cache changes after the store has accepted the token, so a failed write leaves the old
    // token in both places.
    if (auto written = store_.set(kLoopbackTokenAccount, token); !written) {
        return std::unexpected(written.error());
    }
    cache(token);
    return token;
}

void LoopbackToken::cache(std::string token) {
    std::lock_guard lock(cache_mutex_);
    cache_ = std::move(token);
}

std::optional<std::string> LoopbackToken::cached() const {
    std::lock_guard lock(cache_mutex_);
    return cache_;
}

std::optional<std::string> parse_bearer_token(std::string_view header_value) {
    // For " Bearer  abc " the trimmed value splits at 6 and yields "abc"; "Bearer" alone has no
    // space left after trimming and yields none.
    const std::string_view value = trim_ascii(header_value);
    std::size_t split = 0;
    while (split < value.size() && !is_ascii_space(value[split])) {
        ++split;
    }
    if (split == value.size()) {
        return std::nullopt;
    }
    const std::string_view scheme = value.substr(0, split);
    constexpr std::string_view kBearer = "bearer";
    if (scheme.size() != kBearer.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kBearer.size(); ++i) {
        // The scheme matches in any letter case. The cast is needed because tolower is undefined
        // for negative char values.
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != kBearer[i]) {
            return std::nullopt;
        }
    }
    const std::string_view token = trim_ascii(value.substr(split));
    if (token.empty()) {
        return std::nullopt;
    }
    return std::string(token);
}

}  // namespace wim_dax::core
