#pragma once

#include <map>
#include <mutex>

#include "platform/secrets/secret_store.h"

namespace wim_dax::secrets {

// Keeps secrets in memory for the life of the process: the store of tests, and of sessions
// that have no Secret Service.
class MemorySecretStore final : public SecretStore {
public:
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override;
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override;
    std::expected<void, std::string> remove(std::string_view key) override;

    // Makes every later operation fail with `error` (none: work again), for tests of failures.
    void fail_with(std::optional<std::string> error);

private:
    std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> items_;
    std::optional<std::string> failure_;
};

}  // namespace wim_dax::secrets
