/*
 * Chooses the secret store once for the whole process and maps provider ids to account names in
 * it. The key functions take the store as an argument, so they work equally with the shared store
 * or another one.
 */
#include "core/secrets/secrets.h"

#include <mutex>

#include "platform/log/log.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/memory_secret_store.h"

namespace wim_dax::core {

std::shared_ptr<secrets::SecretStore> secret_store() {
    // Held during the service check as well, so two first callers cannot create two stores. The
    // choice then stays: a keyring that appears later is not picked up before a restart.
    static std::mutex mutex;
    static std::shared_ptr<secrets::SecretStore> store;
    std::lock_guard lock(mutex);
    if (!store) {
        if (secrets::KeychainSecretStore::service_available()) {
            store = std::make_shared<secrets::KeychainSecretStore>(std::string(kSecretService));
        } else {
            log::warn("secret_store",
                      "No Secret Service is available; secrets are kept in memory for this "
                      "session only");
            store = std::make_shared<secrets::MemorySecretStore>();
        }
    }
    return store;
}

std::string post_process_key_account(std::string_view provider_id) {
    // The id "abc" gives "post_process_provider:abc"; the prefix keeps provider keys apart from
    // other accounts of the same service.
    return "post_process_provider:" + std::string(provider_id);
}

std::expected<std::optional<std::string>, std::string> get_post_process_api_key(
    secrets::SecretStore& store, std::string_view provider_id) {
    return store.get(post_process_key_account(provider_id));
}

std::expected<void, std::string> set_post_process_api_key(secrets::SecretStore& store,
                                                          std::string_view provider_id,
                                                          std::string_view key) {
    return store.set(post_process_key_account(provider_id), key);
}

}  // namespace wim_dax::core
