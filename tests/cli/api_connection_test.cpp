#include "cli/api_connection.h"

#include <gtest/gtest.h>

#include "platform/secrets/memory_secret_store.h"

namespace wim_dax::cli {
namespace {

TEST(CliConnection, PortFallsBackToTheDefaultSilently) {
    const struct {
        std::optional<std::string_view> value;
        std::uint16_t port;
    } cases[] = {
        {std::nullopt, 8978}, {"", 8978},        {"abc", 8978},   {"70000", 8978}, {"-1", 8978},
        {"+", 8978},          {" 9000", 8978},   {"+9000", 9000}, {"0", 0},        {"65535", 65535},
        {"65536", 8978},      {"0009000", 9000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(api_port_from(c.value), c.port) << c.value.value_or("(unset)");
    }
    EXPECT_EQ(api_base_url(9000), "http://127.0.0.1:9000");
}

class UnreadableStore final : public secrets::SecretStore {
public:
    std::expected<std::optional<std::string>, std::string> get(std::string_view) override {
        return std::unexpected(std::string("the keyring is locked"));
    }
    std::expected<void, std::string> set(std::string_view, std::string_view) override { return {}; }
    std::expected<void, std::string> remove(std::string_view) override { return {}; }
};

TEST(CliConnection, TokenComesFromTheVariableElseTheKeyring) {
    secrets::MemorySecretStore store;
    EXPECT_EQ(api_token_from(std::nullopt, store), std::nullopt) << "nothing stored";
    ASSERT_TRUE(store.set("http_api:loopback_token", "  stored-token \n"));
    EXPECT_EQ(api_token_from("  given  ", store), "given");
    EXPECT_EQ(api_token_from("   ", store), "stored-token") << "a blank variable counts as unset";
    EXPECT_EQ(api_token_from(std::nullopt, store), "stored-token");
    ASSERT_TRUE(store.set("http_api:loopback_token", " "));
    EXPECT_EQ(api_token_from(std::nullopt, store), std::nullopt);

    UnreadableStore unreadable;
    testing::internal::CaptureStderr();
    EXPECT_EQ(api_token_from(std::nullopt, unreadable), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: could not read Wim Dax local API token from keychain: the keyring is "
              "locked\n");
}

}  // namespace
}  // namespace wim_dax::cli
