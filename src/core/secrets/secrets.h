#pragma once

// The process-wide secret store and the accounts of the provider keys.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secrets/secret_store.h"

namespace wim_dax::core {

// Every secret of the program is an item of this service.
inline constexpr std::string_view kSecretService = "com.wimdax.post_process_api_keys";

// The shared store: the desktop keyring when a Secret Service answers, otherwise a store that
// keeps secrets in memory for this session only (said once in the log).
std::shared_ptr<secrets::SecretStore> secret_store();

std::string post_process_key_account(std::string_view provider_id);

std::expected<std::optional<std::string>, std::string> get_post_process_api_key(
    secrets::SecretStore& store, std::string_view provider_id);
std::expected<void, std::string> set_post_process_api_key(secrets::SecretStore& store,
                                                          std::string_view provider_id,
                                                          std::string_view key);

}  // namespace wim_dax::core
