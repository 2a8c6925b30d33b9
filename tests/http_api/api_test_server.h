#pragma once

// A local API server on a free 127.0.0.1 port with an in-memory secret store, and the two
// ways tests talk to it: the program's HTTP client and raw bytes on a socket.

#include <netinet/in.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/secrets/loopback_token.h"
#include "http_api/http_api_server.h"
#include "platform/http/http_client.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/paced_client.h"

namespace wim_dax::http_api::test {

// The memory store, with reads that can be held until released and a count of writes.
class HeldSecretStore final : public secrets::SecretStore {
public:
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override;
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override;
    std::expected<void, std::string> remove(std::string_view key) override;

    void hold_reads();
    void release_reads();
    // Lets one held read through; the others keep waiting.
    void release_one_read();
    std::size_t waiting_reads() const;
    std::size_t writes() const;
    secrets::MemorySecretStore& memory() { return memory_; }

private:
    secrets::MemorySecretStore memory_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::size_t waiting_ = 0;
    std::size_t passes_ = 0;
    std::size_t writes_ = 0;
};

struct ApiTestServer {
    // `before_start` sets the store up for the start's own token lookup, as a keyring that is
    // locked when the program starts.
    explicit ApiTestServer(const std::function<void(HeldSecretStore&)>& before_start = {});
    ~ApiTestServer();

    std::string url(std::string_view path) const;
    // The token the guard accepts, created on first use.
    std::string token();
    // Settings stored in `data_dir`/settings_store.json, announced to `events`.
    std::shared_ptr<settings::SettingsService> settings_in(const std::filesystem::path& data_dir);
    // Serves again with this state, on the same port while it is still free.
    void serve_with(RouteState state);
    // A request with the token; a body goes as application/json.
    struct Reply call(const std::string& method, std::string_view path,
                      std::optional<std::string> json_body = std::nullopt);

    std::shared_ptr<HeldSecretStore> store = std::make_shared<HeldSecretStore>();
    std::shared_ptr<core::LoopbackToken> loopback = std::make_shared<core::LoopbackToken>(*store);
    wim_dax::test::EventRecorder events;
    std::unique_ptr<HttpApiServerSlot> slot;
    std::uint16_t port = 0;

private:
    void start_on_a_free_port(std::uint16_t first_try);
};

// For ApiTestServer: a store that fails as the server starts, as a locked keyring does, so that
// the start's token lookup fails and the first guarded request looks the token up again.
void locked_at_start(HeldSecretStore& store);

struct Reply {
    int status = 0;
    std::string body;
    std::optional<std::string> content_type;
    std::optional<std::string> allow;
    std::optional<std::uint64_t> content_length;
};

// A JSON body posted with or without the token, and the answer it must get.
struct PostCase {
    const char* name;
    std::string body;
    bool token;
    int status;
    std::string reply;
};

// Posts every case to `path` and checks its status and body.
void expect_post_replies(ApiTestServer& api, std::string_view path,
                         std::span<const PostCase> cases);

// One request through the program's HTTP client; headers as name and value.
Reply send(const std::string& method, const std::string& url,
           std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = {});

// 127.0.0.1:`port` as a socket address.
sockaddr_in loopback_address(std::uint16_t port);

// Writes `request` as it stands and reads until the server closes or `timeout` passes.
std::string raw_exchange(std::uint16_t port, const std::string& request,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
using wim_dax::test::raw_body;
using wim_dax::test::raw_status;

}  // namespace wim_dax::http_api::test
