// The test bridge of the real wim_dax binary, started headless in a temporary home: the file
// that names it, the handshake and hello rules, and calls and events as a window has them.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/loopback_socket.h"
#include "support/process.h"
#include "support/program_copy.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kBridgeListening = "Test bridge listening on ";

class TestBridge : public testing::Test {
protected:
    TestBridge() { home_.set_env("WIM_DAX_LOG", "info,test_bridge=debug"); }

    // Starts the binary, with the bridge when `bridge`, and waits for its setup.
    void start(bool bridge, const std::string& binary = WIM_DAX_BINARY) {
        app_ = std::make_unique<test::TestBridgeApp>(
            binary, home_, bridge ? std::optional(bridge_file()) : std::nullopt);
        ASSERT_TRUE(app_->ready()) << app_->output();
        port_ = app_->port();
        contents_ = app_->bridge();
    }

    void quit() { EXPECT_EQ(app_->quit(), 0) << app_->output(); }

    fs::path bridge_file() const { return home_.root() / "bridge.json"; }
    std::string origin() const { return app_->origin(); }
    std::string token() const { return contents_.value("token", ""); }

    // A client past the hello, as window `label`.
    std::unique_ptr<test::BridgeClient> ready_client(const std::string& label) {
        auto client = std::make_unique<test::BridgeClient>(port_, origin());
        EXPECT_TRUE(client->open());
        client->send({{"type", "hello"}, {"token", token()}, {"label", label}});
        const auto ready = client->receive();
        EXPECT_EQ(ready.message, json({{"type", "ready"}, {"label", label}})) << app_->output();
        return client;
    }

    test::TempHome home_;
    std::unique_ptr<test::TestBridgeApp> app_;
    std::uint16_t port_ = 0;
    json contents_;
};

TEST_F(TestBridge, WithoutTheVariableThePathIsNoUpgradeAndNoFileIsWritten) {
    start(false);
    EXPECT_EQ(test::upgrade_status(port_, origin()), 200)
        << "the path is answered as the main page";
    EXPECT_FALSE(test::BridgeClient(port_, origin()).open());
    EXPECT_FALSE(fs::exists(bridge_file()));
    EXPECT_EQ(app_->output().find(kBridgeListening), std::string::npos);
    quit();
}

TEST_F(TestBridge, TheFileIsTheUsersAloneNamesTheBridgeAndGoesAtShutdown) {
    start(true);
    struct stat info {};
    ASSERT_EQ(::stat(bridge_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(contents_["url"], "ws://127.0.0.1:" + std::to_string(port_) + "/__wim_dax_bridge");
    EXPECT_EQ(contents_["origin"], origin());
    const auto token = this->token();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    std::vector<std::string> siblings;
    for (const auto& item : fs::directory_iterator(home_.root())) {
        siblings.push_back(item.path().filename().string());
    }
    EXPECT_EQ(std::ranges::count_if(siblings,
                                    [](const auto& name) { return name.starts_with("bridge"); }),
              1)
        << "no sibling is left beside the file";
    quit();
    EXPECT_FALSE(fs::exists(bridge_file()));
}

// Hundreds of idle local connections to the page port, as any program of the machine may
// open, do not keep the window's own page from loading.
TEST_F(TestBridge, IdleConnectionsDoNotKeepTheMainPageFromLoading) {
    // Idle clients are given a minute: a page that waited for them to time out would wait that
    // long, far beyond what a loaded machine needs to answer it.
    home_.set_env("WIM_DAX_ASSET_REQUEST_DEADLINE_MS", "60000");
    start(false);
    std::vector<posix::UniqueFd> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(test::connect_to(port_));
        ASSERT_TRUE(idle.back()) << i;
    }
    httplib::Client page("127.0.0.1", port_);
    page.set_connection_timeout(30s);
    page.set_read_timeout(30s);
    for (int load = 0; load < 3; ++load) {
        const auto started = std::chrono::steady_clock::now();
        const auto answer = page.Get("/");
        ASSERT_TRUE(answer) << "the page was not answered\n" << app_->output();
        EXPECT_EQ(answer->status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
    idle.clear();
    quit();
}

TEST_F(TestBridge, AForeignOrMissingOriginIsRefusedWith403) {
    start(true);
    for (const std::string foreign : {"http://evil.example", "http://127.0.0.1:1", "null", ""}) {
        EXPECT_EQ(test::upgrade_status(port_, foreign), 403) << "Origin '" << foreign << "'";
    }
    EXPECT_EQ(test::upgrade_status(port_, origin()), 101);
    quit();
}

TEST_F(TestBridge, AHelloWithoutTheTokenAndAKnownLabelInTimeIsClosedWith1008) {
    start(true);
    const struct {
        const char* name;
        json hello;
        std::chrono::milliseconds delay;
    } cases[] = {
        {"wrong token",
         {{"type", "hello"}, {"token", std::string(64, 'a')}, {"label", "main"}},
         0ms},
        {"short token", {{"type", "hello"}, {"token", token().substr(1)}, {"label", "main"}}, 0ms},
        {"unknown label", {{"type", "hello"}, {"token", token()}, {"label", "browser"}}, 0ms},
        {"a call first", {{"type", "invoke"}, {"id", 1}, {"cmd", "get_app_settings"}}, 0ms},
        {"a text, not a hello", "hello", 0ms},
        {"late hello", {{"type", "hello"}, {"token", token()}, {"label", "main"}}, 5500ms},
    };
    std::map<std::string, test::BridgeReceived> got;
    std::vector<std::thread> clients;
    std::mutex mutex;
    for (const auto& c : cases) {
        clients.emplace_back([&, c] {
            test::BridgeClient client(port_, origin());
            std::this_thread::sleep_for(c.delay);
            client.send(c.hello);
            auto received = client.receive();
            std::lock_guard lock(mutex);
            got[c.name] = received;
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    for (const auto& c : cases) {
        EXPECT_EQ(got[c.name].close_code, 1008) << c.name;
        EXPECT_FALSE(got[c.name].message) << c.name << ": " << got[c.name].message->dump();
    }
    quit();
}

TEST_F(TestBridge, OverlappingCallsAreAnsweredByIdAsTheWindowsOwnCalls) {
    start(true);
    auto main = ready_client("main");
    // Sent together, before any answer is read.
    main->send(
        {{"type", "invoke"}, {"id", 7}, {"cmd", "get_app_settings"}, {"args", json::object()}});
    // Granted, but no command of the router.
    main->send({{"type", "invoke"}, {"id", 8}, {"cmd", "plugin:store|get"}});
    main->send({{"type", "invoke"}, {"id", 9}, {"cmd", "get_default_settings"}});
    main->send({{"type", "invoke"}, {"id", 10}, {"cmd", "get_app_settings"}, {"args", 3}});
    std::map<int, json> results;
    for (int i = 0; i < 4; ++i) {
        const auto got = main->receive();
        ASSERT_TRUE(got.message) << app_->output();
        ASSERT_EQ((*got.message)["type"], "result") << got.message->dump();
        results[(*got.message)["id"].get<int>()] = *got.message;
    }
    EXPECT_EQ(results[7]["status"], "ok");
    EXPECT_TRUE(results[7]["data"].is_object() && results[7]["data"].contains("bindings"))
        << results[7].dump();
    EXPECT_EQ(results[8], json({{"type", "result"},
                                {"id", 8},
                                {"status", "error"},
                                {"error", "Command plugin:store|get not found"}}));
    EXPECT_EQ(results[9]["status"], "ok");
    EXPECT_EQ(results[10]["error"],
              "The call of get_app_settings is malformed: its `args` must be an object.");
    quit();
}

TEST_F(TestBridge, ARefusedCallGetsTheViewsTextAndEventsReachTheClients) {
    start(true);
    auto overlay = ready_client("recording_overlay");
    auto main = ready_client("main");
    overlay->send(
        {{"type", "invoke"}, {"id", 1}, {"cmd", "tts_speak"}, {"args", {{"text", "hi"}}}});
    const auto refused = overlay->receive();
    ASSERT_TRUE(refused.message);
    EXPECT_EQ(*refused.message, json({{"type", "result"},
                                      {"id", 1},
                                      {"status", "error"},
                                      {"error", "Command tts_speak not allowed by ACL"}}));

    main->send({{"type", "invoke"}, {"id", 2}, {"cmd", "trigger_update_check"}});
    std::vector<json> seen_by_main;
    for (int i = 0; i < 2; ++i) {
        const auto got = main->receive();
        ASSERT_TRUE(got.message) << app_->output();
        seen_by_main.push_back(*got.message);
    }
    EXPECT_TRUE(std::ranges::count(seen_by_main, json({{"type", "event"},
                                                       {"event", "check-for-updates"},
                                                       {"payload", nullptr}})) == 1)
        << seen_by_main[0].dump() << seen_by_main[1].dump();
    const auto seen_by_overlay = overlay->receive();
    ASSERT_TRUE(seen_by_overlay.message);
    EXPECT_EQ((*seen_by_overlay.message)["event"], "check-for-updates")
        << "an event for every window reaches every client";
    quit();
}

TEST_F(TestBridge, ThePageEndsTheAppWithItsCodeOrStartsTheSameProgramAgain) {
    start(true);
    auto main = ready_client("main");
    main->send({{"type", "invoke"}, {"id", 1}, {"cmd", "plugin:process|restart"}});
    ASSERT_TRUE(app_->printed(test::kAppStartedLine, 60s, 2))
        << "the same program, set up a second time\n"
        << app_->output();
    for (int attempt = 0; attempt < 100 && !fs::exists(bridge_file()); ++attempt) {
        std::this_thread::sleep_for(50ms);
    }
    const auto again = json::parse(test::read_file(bridge_file()), nullptr, false);
    ASSERT_TRUE(again.is_object()) << app_->output();
    EXPECT_NE(again["token"], token()) << "a new launch draws a new token";
    contents_ = again;
    port_ = static_cast<std::uint16_t>(std::stoi(
        again["origin"].get<std::string>().substr(std::string("http://127.0.0.1:").size())));

    auto after = ready_client("main");
    after->send(
        {{"type", "invoke"}, {"id", 2}, {"cmd", "plugin:process|exit"}, {"args", {{"code", 3}}}});
    EXPECT_EQ(app_->wait(30s), 3) << app_->output();
}

// The release a stranger signed, offered through the endpoint override to a copy of the binary.
TEST_F(TestBridge, UpdaterOfTheRealAppRefusesAReleaseNotSignedWithItsKeyAndLeavesNoFile) {
    if (test::run_process({"minisign", "-v"}).exit_code != 0) {
        GTEST_SKIP() << "minisign is not installed";
    }
    const auto binary = test::copy_program(WIM_DAX_BINARY, home_.root() / "install");
    home_.set_env("WIM_DAX_RESOURCE_DIR", fs::path(WIM_DAX_BINARY).parent_path().string());
    const auto key = home_.root() / "stranger.key";
    const auto release = home_.root() / "release.bin";
    ASSERT_EQ(test::run_process({"minisign", "-G", "-W", "-f", "-p",
                                 (home_.root() / "stranger.pub").string(), "-s", key.string()})
                  .exit_code,
              0);
    const std::string bytes = "#!/bin/sh\necho not ours\n";
    std::ofstream(release, std::ios::binary) << bytes;
    ASSERT_EQ(
        test::run_process({"minisign", "-S", "-s", key.string(), "-m", release.string()}).exit_code,
        0);
    const auto signature = test::run_process({"base64", "-w0", release.string() + ".minisig"});
    test::FakeHttpServer server;
    server.on("GET", "/latest.json",
              test::ScriptedResponse{.body = json{{"version", "9.9.9"},
                                                  {"notes", "n"},
                                                  {"pub_date", "2026-12-01T00:00:00Z"},
                                                  {"platforms",
                                                   {{"linux-x86_64",
                                                     {{"url", server.base_url() + "/wim_dax"},
                                                      {"signature", signature.output}}}}}}
                                                 .dump()});
    server.on("GET", "/wim_dax",
              test::ScriptedResponse{.content_type = "application/octet-stream", .body = bytes});
    home_.set_env("WIM_DAX_UPDATE_ENDPOINT", server.base_url() + "/latest.json");
    start(true, binary.string());
    const auto size = fs::file_size(binary);
    auto main = ready_client("main");

    main->send({{"type", "invoke"}, {"id", 1}, {"cmd", "plugin:updater|check"}});
    const auto checked = main->receive().message.value_or(nullptr);
    EXPECT_EQ(checked["data"]["version"], "9.9.9") << checked.dump();
    main->send({{"type", "invoke"},
                {"id", 2},
                {"cmd", "plugin:updater|download_and_install"},
                {"channel", 5}});
    std::vector<json> channel;
    json result;
    while (result.is_null()) {
        const auto received = main->receive();
        ASSERT_TRUE(received.message) << app_->output();
        if ((*received.message)["type"] == "channel") {
            channel.push_back(*received.message);
        } else {
            result = *received.message;
        }
    }
    EXPECT_EQ(result, json({{"type", "result"},
                            {"id", 2},
                            {"status", "error"},
                            {"error", "The release was signed with another key."}}));
    ASSERT_EQ(channel.size(), 4u);
    EXPECT_EQ(channel[0]["message"]["event"], "Started");
    EXPECT_EQ(channel[0]["message"]["data"]["contentLength"], bytes.size());
    EXPECT_EQ(channel[1]["message"]["data"]["chunkLength"], bytes.size());
    EXPECT_EQ(channel[2]["message"]["event"], "Finished");
    EXPECT_EQ(channel[3], json({{"type", "channel"}, {"channel", 5}, {"end", true}}))
        << "the end comes before the answer";
    EXPECT_EQ(fs::file_size(binary), size);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "nothing beside the executable";
    quit();
}

}  // namespace
}  // namespace wim_dax::app
