#include "core/secrets/loopback_token.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/secrets/secrets.h"
#include "platform/secrets/memory_secret_store.h"
#include "support/log_capture.h"

namespace wim_dax::core {
namespace {

bool is_token(const std::string& token) {
    return token.size() == 64 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(LoopbackToken, IsCreatedOnceAndKeptAcrossRestarts) {
    secrets::MemorySecretStore keyring;
    core::LoopbackToken first(keyring);
    const auto token = first.get_or_create();
    ASSERT_TRUE(token) << token.error();
    EXPECT_TRUE(is_token(*token)) << *token;
    EXPECT_EQ(first.cached(), *token);
    EXPECT_EQ(first.get_or_create().value(), *token);
    LoopbackToken after_restart(keyring);
    EXPECT_EQ(after_restart.get_or_create().value(), *token);
}

TEST(LoopbackToken, KeyringTokenWinsOverALegacyOne) {
    secrets::MemorySecretStore keyring;
    ASSERT_TRUE(keyring.set(core::kLoopbackTokenAccount, "from-keyring"));
    core::LoopbackToken token(keyring);
    EXPECT_EQ(token.get_or_create("legacy").value(), "from-keyring");
}

TEST(LoopbackToken, LegacyTokenIsTrimmedAndStored) {
    secrets::MemorySecretStore keyring;
    core::LoopbackToken token(keyring);
    EXPECT_EQ(token.get_or_create("  legacy-token \t").value(), "legacy-token");
    EXPECT_EQ(keyring.get(core::kLoopbackTokenAccount).value(), "legacy-token");
    LoopbackToken blank(keyring);
    EXPECT_EQ(blank.get_or_create("   ").value(), "legacy-token");
}

TEST(LoopbackToken, KeyringFailuresAreReportedOrRepaired) {
    secrets::MemorySecretStore keyring;
    keyring.fail_with("locked");
    core::LoopbackToken token(keyring);
    EXPECT_EQ(token.get_or_create().error(),
              "Failed to recover unreadable HTTP API credential after read error (locked): locked");
    EXPECT_EQ(token.cached(), std::nullopt);
}

// A store whose reads fail but whose writes work: the read failure is repaired with a new token.
class UnreadableKeyring : public secrets::SecretStore {
public:
    std::expected<std::optional<std::string>, std::string> get(std::string_view) override {
        return std::unexpected(std::string("item is corrupt"));
    }
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        return items_.set(key, value);
    }
    std::expected<void, std::string> remove(std::string_view key) override {
        return items_.remove(key);
    }

private:
    secrets::MemorySecretStore items_;
};

TEST(LoopbackToken, UnreadableItemIsReplacedWithAWarning) {
    UnreadableKeyring keyring;
    core::LoopbackToken token(keyring);
    test::LogCapture logs;
    const auto created = token.get_or_create();
    ASSERT_TRUE(created);
    EXPECT_TRUE(is_token(*created));
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Recovered unreadable Local API token credential after keychain read "
                         "failure: item is corrupt"),
              1u);
}

TEST(LoopbackToken, ConcurrentFirstRequestsAgreeWithTheKeyring) {
    secrets::MemorySecretStore keyring;
    core::LoopbackToken token(keyring);
    std::vector<std::string> seen(8);
    {
        std::vector<std::jthread> requests;
        for (auto& slot : seen) {
            requests.emplace_back([&] { slot = token.get_or_create().value(); });
        }
    }
    for (const auto& value : seen) {
        EXPECT_EQ(value, seen.front());
    }
    EXPECT_EQ(keyring.get(core::kLoopbackTokenAccount).value(), seen.front());
    EXPECT_EQ(token.cached(), seen.front());
}

TEST(LoopbackToken, RotationReplacesTheToken) {
    secrets::MemorySecretStore keyring;
    core::LoopbackToken token(keyring);
    const auto old = token.get_or_create().value();
    const auto rotated = token.rotate().value();
    EXPECT_NE(rotated, old);
    EXPECT_TRUE(is_token(rotated));
    EXPECT_EQ(token.cached(), rotated);
    EXPECT_EQ(keyring.get(core::kLoopbackTokenAccount).value(), rotated);
}

TEST(BearerToken, ParsesOnlyTheBearerScheme) {
    const struct {
        const char* header;
        std::optional<std::string> token;
    } cases[] = {
        {"Bearer abc", "abc"},        {"BEARER abc", "abc"},       {"bEaReR abc", "abc"},
        {"  Bearer   abc  ", "abc"},  {"Bearer\tabc", "abc"},      {"Bearer", std::nullopt},
        {"Bearer    ", std::nullopt}, {"Basic abc", std::nullopt}, {"Bearerx abc", std::nullopt},
        {"abc", std::nullopt},        {"", std::nullopt},          {"Bearer a b", "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::parse_bearer_token(c.header), c.token) << "'" << c.header << "'";
    }
}

TEST(ProviderKeys, AreStoredPerProvider) {
    secrets::MemorySecretStore keyring;
    ASSERT_TRUE(core::set_post_process_api_key(keyring, "openai", "sk-1"));
    EXPECT_EQ(core::get_post_process_api_key(keyring, "openai").value(), "sk-1");
    EXPECT_EQ(core::get_post_process_api_key(keyring, "groq").value(), std::nullopt);
    EXPECT_EQ(keyring.get("post_process_provider:openai").value(), "sk-1");
}

}  // namespace
}  // namespace wim_dax::core
