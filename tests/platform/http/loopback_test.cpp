/*
 * Checks which hosts count as this computer, how proxy settings are read from the environment, and
 * that the client puts the two together. The first two tests call the functions directly; the last
 * sends real requests with a dead proxy configured, so the route taken shows in whether a request
 * succeeds. Tests that depend on proxy variables create a ProxyFreeHome before setting their own,
 * because settings of the machine running them would change the results.
 */
#include "platform/http/loopback.h"

#include <gtest/gtest.h>

#include "platform/http/http_client.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"
#include "support/temp_home.h"

namespace wim_dax::http {
namespace {

// Both spellings are listed because either may be set on the machine that runs the tests.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// A home whose environment names no proxy until the test sets one.
struct ProxyFreeHome : test::TempHome {
    ProxyFreeHome() {
        for (const char* name : kProxyVariables)
            unset_env(name);
    }
};

// The name is matched by whole labels: "app.localhost" counts, while "mylocalhost" and
// "localhost.example.org" do not. For IPv4 the whole 127 block counts, and IPv6 is accepted with
// or without brackets.
TEST(Loopback, KnowsTheNamesAndAddressesOfThisComputer) {
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.4.5.6", true},
        {"localhost", true},
        {"LocalHost", true},
        {"app.localhost", true},
        {"[::1]", true},
        {"::1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"::2", false},
        {"mylocalhost", false},
        {"localhost.example.org", false},
        {"example.org", false},
        {"[::ffff:8.8.8.8]", false},
        {"", false},
        // Names with a final dot are looked up through DNS, which may answer anything.
        {"localhost.", false},
        {"LocalHost.", false},
        {"127.0.0.1.", false},
        {"app.localhost.", false},
        {"[::1].", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
    EXPECT_TRUE(is_loopback_url("http://[::1]:8080/v1"));
    EXPECT_FALSE(is_loopback_url("not a url"));
}

TEST(Loopback, ProxyVariablesAreReadAsCurlReadsThemWithLoopbackLeftDirect) {
    {
        ProxyFreeHome home;
        EXPECT_FALSE(proxy_environment()) << "no variable names a proxy";
        home.set_env("no_proxy", "example.org");
        EXPECT_FALSE(proxy_environment()) << "a bypass list alone names no proxy";
        // CGI servers pass a request's Proxy header to programs under this very name, so its value
        // may come from whoever sent the request.
        home.set_env("HTTP_PROXY", "http://cgi:1");
        EXPECT_FALSE(proxy_environment()) << "the upper-case http variable is not read";
    }
    // The constructor unsets all eight names again, so nothing set in the block above reaches the
    // checks below.
    ProxyFreeHome home;
    home.set_env("http_proxy", "proxy.corp:3128");
    home.set_env("HTTPS_PROXY", "http://secure.corp:3129");
    home.set_env("ALL_PROXY", "socks5://socks.corp:1080");
    // Spaces are trimmed and the empty entry after the last comma is dropped, while a port stays
    // with its host. The loopback entries follow the user's own.
    home.set_env("NO_PROXY", " .corp , intranet:8080,");
    const auto proxies = proxy_environment();
    ASSERT_TRUE(proxies);
    EXPECT_EQ(proxies->default_proxy, "socks5://socks.corp:1080");
    using Scheme = std::pair<std::string, std::string>;
    EXPECT_EQ(proxies->by_scheme, (std::vector<Scheme>{{"http", "http://proxy.corp:3128"},
                                                       {"https", "http://secure.corp:3129"}}));
    EXPECT_EQ(proxies->direct_hosts, (std::vector<std::string>{".corp", "intranet:8080",
                                                               "localhost", "127.0.0.0/8", "::1"}));
    EXPECT_FALSE(proxies->direct_for_all);
    // NO_PROXY is still set from above, so this also shows that the lower-case name wins.
    home.set_env("no_proxy", "*");
    EXPECT_TRUE(proxy_environment()->direct_for_all);
}

// A proxy that is not running: a request that goes to it fails on its port.
TEST(Loopback, TheClientReachesLoopbackDirectlyAndOtherHostsThroughTheProxy) {
    test::FakeHttpServer server;
    server.on("GET", "/ok", test::ScriptedResponse{.body = "direct"});
    const auto dead = std::to_string(test::free_loopback_ports(1).front());
    ProxyFreeHome home;
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy"})
        home.set_env(name, "http://127.0.0.1:" + dead);
    const Client client({.connect_timeout = std::chrono::seconds(5)});
    // Keeps the colon: a base URL ending in ":4000" gives ":4000", ready to follow another host
    // name.
    const std::string port = server.base_url().substr(server.base_url().rfind(':'));
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        auto response = client.send({.url = "http://" + host + port + "/ok"});
        ASSERT_TRUE(response) << host << ": " << response.error().message;
        EXPECT_EQ(response->read_all().value_or(""), "direct") << host;
    }
    // The first name can never resolve, and the other two end in a dot and so do not count as
    // loopback.
    for (const std::string host : {"wim-dax.invalid", "localhost.", "127.0.0.1."}) {
        const auto proxied = client.send({.url = "http://" + host + port + "/ok"});
        ASSERT_FALSE(proxied) << host;
        // Failing is not enough, since a failed name lookup would do that too; the proxy's port in
        // the message shows where the request went.
        EXPECT_NE(proxied.error().message.find(dead), std::string::npos)
            << host << ": " << proxied.error().message;
    }
    EXPECT_EQ(server.requests().size(), 2u) << "only the loopback hosts went direct";
}

}  // namespace
}  // namespace wim_dax::http
