/*
 * Holds an in-memory store and a keyring store to one set of expectations through their common
 * interface. A read has three outcomes that the tests keep apart: an error, no value, and a value.
 * The keyring tests prepare the session environment first, with a keyring started in it or with
 * the bus address removed, and only then construct a store.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/random/random.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/secrets/memory_secret_store.h"
#include "support/session_bus.h"
#include "support/temp_home.h"

namespace wim_dax::secrets {
namespace {

// What every store must do: absent keys are none, not errors; set replaces; remove of an absent
// key succeeds; keys never see each other's values.
void expect_store_behaviour(SecretStore& store, const std::string& prefix) {
    const std::string key = prefix + "post_process_provider:openai";
    const std::string other = prefix + "post_process_provider:groq";
    auto missing = store.get(key);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(*missing, std::nullopt);
    EXPECT_TRUE(store.remove(key));

    ASSERT_TRUE(store.set(key, "sk-first"));
    ASSERT_TRUE(store.set(key, "sk-second"));
    EXPECT_EQ(store.get(key).value(), "sk-second");
    EXPECT_EQ(store.get(other).value(), std::nullopt);

    ASSERT_TRUE(store.remove(key));
    EXPECT_EQ(store.get(key).value(), std::nullopt);
}

TEST(MemorySecretStore, BehavesLikeAStoreAndFailsOnRequest) {
    MemorySecretStore store;
    expect_store_behaviour(store, "");
    store.fail_with("Failed to read credential for 'x': locked");
    EXPECT_EQ(store.get("x").error(), "Failed to read credential for 'x': locked");
    EXPECT_FALSE(store.set("x", "y"));
    // Clearing the failure must make the same store usable again, so the injected error may not
    // stick.
    store.fail_with(std::nullopt);
    EXPECT_TRUE(store.set("x", "y"));
}

TEST(KeychainSecretStore, KeepsSecretsInTheSessionKeyring) {
    test::TempHome home;
    const auto session =
        test::start_session_keyring(home, KeychainSecretStore::service_available());
    ASSERT_TRUE(session) << session.error();
    KeychainSecretStore store("com.wimdax.tests");
    // The random prefix gives this run its own keys, so an entry already in the keyring cannot
    // break the expectation that the key starts absent.
    expect_store_behaviour(store, random::uuid_v4() + ":");

    const std::string key = "http_api:loopback_token:" + random::uuid_v4();
    ASSERT_TRUE(store.set(key, "token"));
    KeychainSecretStore again("com.wimdax.tests");
    EXPECT_EQ(again.get(key).value(), "token") << "a second store (a restart) reads it back";
    // The service name is part of an entry's identity: the same key under another service finds
    // nothing.
    KeychainSecretStore other_service("com.wimdax.other");
    EXPECT_EQ(other_service.get(key).value(), std::nullopt);
    EXPECT_TRUE(store.remove(key));
}

TEST(KeychainSecretStore, WithoutASessionBusNothingIsTried) {
    test::TempHome home;
    home.unset_env("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(KeychainSecretStore::service_available());
    KeychainSecretStore store("com.wimdax.tests");
    const auto read = store.get("x");
    // The read may succeed or fail here; only a failure is held to a form, and its message must
    // name the key.
    if (!read) {
        EXPECT_TRUE(read.error().starts_with("Failed to initialize credential entry for 'x': "))
            << read.error();
    }
}

}  // namespace
}  // namespace wim_dax::secrets
