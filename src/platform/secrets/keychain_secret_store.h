#pragma once

#include <string>

#include "platform/secrets/secret_store.h"

namespace wim_dax::secrets {

// Secrets in the desktop's keyring through the Secret Service (libsecret). Every item has the
// service attribute `service` and the key as its account attribute.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::string service) : service_(std::move(service)) {}

    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override;
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override;
    std::expected<void, std::string> remove(std::string_view key) override;

    // True when a Secret Service answers on the session bus. Without a session bus nothing is
    // tried, so that no bus is started behind the desktop's back.
    static bool service_available();

private:
    std::string service_;
};

}  // namespace wim_dax::secrets
