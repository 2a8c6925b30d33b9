/*
 * Brings up the loopback server for the application's pages and ties its life to the application's
 * state. The port list comes from the environment or from the built-in candidates; the port that
 * was really bound then decides the origin, the capability and the test bridge, so the bind comes
 * before them. The page token is shared through the state. Serving runs on a thread of its own,
 * which a stop object in the same state ends and joins.
 */
#include "app/asset_server_start.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <span>

#include <fmt/core.h>

#include "app/loopback_capability.h"
#include "app/test_bridge_start.h"
#include "core/utils/asset_server_url.h"
#include "manifest/app_manifest.h"
#include "platform/log/log.h"
#include "platform/random/random.h"
#include "platform/threads/thread.h"
#include "ui/asset_server.h"

namespace wim_dax::app {
namespace {

constexpr const char* kAssetLogTarget = "asset_server";

// Owns the serve loop's thread: it ends and is joined once the application's state is
// released, before the pages it serves go.
struct AssetServerStop {
    // Shared with the serving thread, because the server's options carry only a plain pointer to
    // the flag.
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
    threads::Thread thread;
    ~AssetServerStop() {
        // The flag goes up before the join; the other way round the join would wait for a loop
        // that had not been told to end.
        flag->store(true, std::memory_order_release);
        thread.join();
    }
};

// All or nothing: one bad item discards the whole list. "8101,8102" gives two ports, while
// "8101,,8102", "0" and "70000" give none. A single comma at the end is accepted, because the
// remaining text is then empty and the loop ends.
std::optional<std::vector<std::uint16_t>> ports_from(std::string_view text) {
    std::vector<std::uint16_t> ports;
    while (!text.empty()) {
        const auto end = text.find(',');
        const auto item = text.substr(0, end);
        std::uint16_t port = 0;
        const auto [next, error] = std::from_chars(item.data(), item.data() + item.size(), port);
        // from_chars stops at the first character that is no digit, so "80a" reads as 80 without
        // an error; the comparison with the item's end is what rejects it.
        if (error != std::errc() || next != item.data() + item.size() || port == 0) {
            return std::nullopt;
        }
        ports.push_back(port);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (ports.empty()) {
        return std::nullopt;
    }
    return ports;
}

// Every port of the list may be taken (another user's instance, another program): the system's
// free port serves then. The pages' web data is kept per origin, so it starts afresh there.
std::expected<ui::BoundListener, std::string> bind_asset_port(
    std::span<const std::uint16_t> ports) {
    auto bound = ui::bind_asset_server(ports);
    if (bound) {
        return bound;
    }
    auto any = ui::bind_loopback_listener(0);
    if (!any) {
        return std::unexpected(bound.error() + "; no other port was free: " + any.error());
    }
    log::warn(kAssetLogTarget, "{}; the asset server took 127.0.0.1:{} from the system",
              bound.error(), any->port);
    return any;
}

}  // namespace

std::vector<std::uint16_t> asset_server_ports() {
    const char* value = std::getenv(kAssetPortsVariable);
    if (value && *value) {
        if (auto ports = ports_from(value)) {
            return *ports;
        }
        log::warn(kAssetLogTarget, "Ignoring {}={}: it is not a comma-separated list of ports",
                  kAssetPortsVariable, value);
    }
    return {ui::ASSET_SERVER_PORTS.begin(), ui::ASSET_SERVER_PORTS.end()};
}

AssetPageToken new_asset_page_token() {
    return {random::random_hex(32)};
}

std::expected<std::string, std::string> start_asset_server(const shell::AppHandle& app) {
    const auto ports = asset_server_ports();
    auto bound = bind_asset_port(ports);
    if (!bound) {
        return std::unexpected(bound.error());
    }
    core::record_asset_server_port(bound->port);
    const std::string origin = fmt::format("http://127.0.0.1:{}", bound->port);

    // The grant names the origin with its port, so it has to wait for the bind; it is in place
    // before the thread below can serve a page.
    if (auto granted =
            grant_loopback_capability(app->authority(), manifest::capability_documents(), origin);
        !granted) {
        return std::unexpected(granted.error());
    }

    auto upgrade = start_test_bridge(app, bound->port);
    if (!upgrade) {
        return std::unexpected(upgrade.error());
    }

    // A token that is already in the state is kept, so that whoever read it earlier and the server
    // agree on the same value.
    auto token = app->try_state<AssetPageToken>();
    if (!token) {
        app->manage(std::make_shared<AssetPageToken>(new_asset_page_token()));
        token = app->try_state<AssetPageToken>();
    }
    const auto* pages = app->context().pages;
    if (!pages) {
        return std::unexpected(std::string("the application context holds no pages"));
    }
    auto stop = std::make_shared<AssetServerStop>();
    ui::AssetServerOptions options{
        .resolver = ui::asset_resolver_for(app->context().config.content_security_policy, *pages),
        .upgrade = std::move(*upgrade),
        .page_token = token->value,
        .stop = stop->flag.get(),
    };
    // Tests of a loaded machine give slow clients more time than the two seconds a desktop needs.
    if (const char* deadline = std::getenv("WIM_DAX_ASSET_REQUEST_DEADLINE_MS")) {
        options.request_deadline = std::chrono::milliseconds(std::strtoll(deadline, nullptr, 10));
    }
    const auto port = bound->port;
    // The thread owns the listening socket and the options. Its copy of the flag looks unused, but
    // it keeps the pointer in options.stop valid for as long as the loop runs.
    auto started =
        threads::spawn({.name = "asset-server"},
                       [listener = std::make_shared<posix::UniqueFd>(std::move(bound->socket)),
                        port, flag = stop->flag, options = std::move(options)]() mutable {
                           ui::serve_asset_request(std::move(*listener), port, std::move(options));
                       });
    if (!started) {
        return std::unexpected(started.error());
    }
    stop->thread = std::move(*started);
    // From here on the state owns the thread. The origin is registered after the thread has
    // started, so finding it in the state means that start-up got this far.
    app->manage(std::move(stop));
    app->manage(std::make_shared<AssetServerOrigin>(AssetServerOrigin{origin}));
    log::info(kAssetLogTarget, "Asset server listening on 127.0.0.1:{}", port);
    return origin;
}

}  // namespace wim_dax::app
