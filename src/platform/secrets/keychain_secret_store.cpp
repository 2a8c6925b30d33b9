/*
 * Reads, writes and deletes keyring items through libsecret's blocking calls, each found by its
 * service and account attributes. Every operation first calls open_entry, so an unreachable Secret
 * Service is reported apart from a failed read, store or delete. Errors leave as one sentence
 * naming the key, and the GError and password that libsecret allocates are owned by smart pointers
 * from the moment each call returns.
 */
#include "platform/secrets/keychain_secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>

#include <fmt/core.h>

namespace wim_dax::secrets {
namespace {

// The attribute names must equal those passed in the calls below. DONT_MATCH_NAME makes lookups go
// by attributes alone, without the schema name, and the null entry ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {
        "com.wimdax.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &kSchema;
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;

struct PasswordDeleter {
    // Passwords need libsecret's own release function, which also clears the memory before freeing
    // it.
    void operator()(gchar* password) const { secret_password_free(password); }
};
using Password = std::unique_ptr<gchar, PasswordDeleter>;

struct ServiceDeleter {
    void operator()(SecretService* service) const { g_object_unref(service); }
};

// The first step of every operation: reach the Secret Service.
std::expected<void, std::string> open_entry(std::string_view key) {
    // GLib expects the error pointer to be null before the call. It gets its owner only
    // afterwards, since the call is what fills it in.
    GError* raw = nullptr;
    std::unique_ptr<SecretService, ServiceDeleter> service(
        secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    Error error(raw);
    // The service object serves only as proof that it can be reached and is released on return;
    // the key is used just for the message.
    if (!service) {
        return std::unexpected(
            fmt::format("Failed to initialize credential entry for '{}': {}", key,
                        error ? error->message : "no Secret Service is running"));
    }
    return {};
}

}  // namespace

std::expected<std::optional<std::string>, std::string> KeychainSecretStore::get(
    std::string_view key) {
    if (auto entry = open_entry(key); !entry) {
        return std::unexpected(entry.error());
    }
    // A string_view need not end in a zero byte, so the key is copied for the C call. The
    // attribute pairs there end with a null pointer.
    const std::string account(key);
    GError* raw = nullptr;
    Password password(secret_password_lookup_sync(
        schema(), nullptr, &raw, "service", service_.c_str(), "account", account.c_str(), nullptr));
    Error error(raw);
    // A null password means either failure or no such item, so the error has to be checked first.
    if (error) {
        return std::unexpected(
            fmt::format("Failed to read credential for '{}': {}", key, error->message));
    }
    if (!password) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(password.get());
}

std::expected<void, std::string> KeychainSecretStore::set(std::string_view key,
                                                          std::string_view value) {
    if (auto entry = open_entry(key); !entry) {
        return entry;
    }
    const std::string account(key);
    const std::string password(value);
    const std::string label = fmt::format("Wim Dax: {}", key);
    GError* raw = nullptr;
    // An existing item with the same attributes is replaced. The label is only what keyring tools
    // display; lookups do not use it.
    const gboolean stored = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), nullptr, &raw,
        "service", service_.c_str(), "account", account.c_str(), nullptr);
    Error error(raw);
    if (!stored || error) {
        return std::unexpected(fmt::format("Failed to store credential for '{}': {}", key,
                                           error ? error->message : "the keyring refused it"));
    }
    return {};
}

std::expected<void, std::string> KeychainSecretStore::remove(std::string_view key) {
    if (auto entry = open_entry(key); !entry) {
        return entry;
    }
    const std::string account(key);
    GError* raw = nullptr;
    // The result is ignored because it is also false when nothing matched; only an error counts as
    // failure.
    secret_password_clear_sync(schema(), nullptr, &raw, "service", service_.c_str(), "account",
                               account.c_str(), nullptr);
    Error error(raw);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to delete credential for '{}': {}", key, error->message));
    }
    return {};
}

bool KeychainSecretStore::service_available() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An unset and an empty address are treated alike, and both return before libsecret is called.
    if (bus == nullptr || *bus == '\0') {
        return false;
    }
    return open_entry("").has_value();
}

}  // namespace wim_dax::secrets
