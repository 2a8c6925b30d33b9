/*
 * Implements the secret store on a map, with an optional injected failure that is checked before
 * the map is touched. Every method takes the same mutex, so calls from several threads run one
 * after another.
 */
#include "platform/secrets/memory_secret_store.h"

namespace wim_dax::secrets {

std::expected<std::optional<std::string>, std::string> MemorySecretStore::get(
    std::string_view key) {
    std::lock_guard lock(mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    // The map's transparent comparator lets a string_view be looked up without building a string.
    const auto found = items_.find(key);
    if (found == items_.end()) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(found->second);
}

std::expected<void, std::string> MemorySecretStore::set(std::string_view key,
                                                        std::string_view value) {
    std::lock_guard lock(mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    items_.insert_or_assign(std::string(key), std::string(value));
    return {};
}

std::expected<void, std::string> MemorySecretStore::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    if (const auto found = items_.find(key); found != items_.end()) {
        items_.erase(found);
    }
    return {};
}

void MemorySecretStore::fail_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    // The items stay untouched, so clearing the failure makes earlier secrets readable again.
    failure_ = std::move(error);
}

}  // namespace wim_dax::secrets
