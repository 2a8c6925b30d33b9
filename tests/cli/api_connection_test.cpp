/*
 * Pins down how the command-line client decides where to connect, which token it carries and
 * whether the listener may receive it. Port and token are tested as plain functions of an optional
 * variable value, with an in-memory or failing store in place of the keyring. The listener check
 * is tested on a real loopback connection, because it looks up the socket pair in the kernel.
 */
#include "cli/api_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "platform/posix/unique_fd.h"
#include "platform/secrets/memory_secret_store.h"
#include "support/fake_http_server.h"

namespace wim_dax::cli {
namespace {

TEST(CliConnection, PortFallsBackToTheDefaultSilently) {
    // The rules show at the edges: 65535 is the last value taken and 65536 falls back, a plus sign
    // and leading zeros are accepted, a leading space or a lone sign is not. Zero counts as a
    // valid number, so it is kept and not replaced by 8978.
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

// Fails on get alone, which is the call whose error text has to reach the warning; set and remove
// are there to complete the interface.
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
    // A blank stored token is treated like none at all, the same rule as for the variable.
    ASSERT_TRUE(store.set("http_api:loopback_token", " "));
    EXPECT_EQ(api_token_from(std::nullopt, store), std::nullopt);

    UnreadableStore unreadable;
    // Capture starts just before the failing read and ends right after it, so the comparison sees
    // that one warning and nothing else.
    testing::internal::CaptureStderr();
    EXPECT_EQ(api_token_from(std::nullopt, unreadable), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: could not read Wim Dax local API token from keychain: the keyring is "
              "locked\n");
}

// The check names the listener's side of the very connection the request would travel.
TEST(CliConnection, OnlyAConnectionToASocketOfThisUsersPassesTheListenerCheck) {
    test::FakeHttpServer server;
    // The test opens its own socket so that it knows both ends of the connection, which an HTTP
    // client would hide.
    const posix::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
              0);
    socklen_t length = sizeof(address);
    // From here address holds the client's own end and no longer the server's, which is why the
    // server's port is taken from server again.
    ASSERT_EQ(::getsockname(client.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const auto server_port = static_cast<std::uint16_t>(server.port());
    const std::uint16_t client_port = ntohs(address.sin_port);

    const OwnListenerCheck check;
    // The client's end comes first and the listener's second; swapping them would ask about the
    // owner of the wrong socket.
    EXPECT_EQ(check.refusal({"127.0.0.1", client_port, "127.0.0.1", server_port}), std::nullopt);
    // Ends that name no socket, or no internet address, are refused: nothing is known of them.
    const auto unknown = check.refusal({"127.0.0.1", client_port, "127.0.0.1", 1});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown,
              "The program listening on 127.0.0.1:1 could not be checked, so the local API token "
              "was not sent to it: the kernel's socket list could not be read: No such file or "
              "directory (os error 2).");
    // The connection itself exists, so the refusal comes from the name: the check takes literal
    // addresses and does not resolve localhost.
    const auto unnamed = check.refusal({"127.0.0.1", client_port, "localhost", server_port});
    ASSERT_TRUE(unnamed);
    EXPECT_NE(unnamed->find("could not be checked"), std::string::npos) << *unnamed;
}

}  // namespace
}  // namespace wim_dax::cli
