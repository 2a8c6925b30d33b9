#pragma once

// Secrets kept outside the settings: one text per key. Every error is one sentence.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::secrets {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored text; none when nothing is stored under the key.
    virtual std::expected<std::optional<std::string>, std::string> get(std::string_view key) = 0;
    // Creates or replaces the text.
    virtual std::expected<void, std::string> set(std::string_view key, std::string_view value) = 0;
    // Succeeds also when nothing was stored.
    virtual std::expected<void, std::string> remove(std::string_view key) = 0;
};

}  // namespace wim_dax::secrets
