/*
 * Runs the commands that switch, move and unlock the HTTP API against a real server slot, a
 * settings file in a temporary home and a secret store kept in memory. The fixture ties these
 * together, and context() hands the same settings, token and slot to whichever command a test
 * calls. Results are then read back from outside the command: the port the slot runs on, the JSON
 * on disk after a flush, the recorded status events, or the status of a real request. Commands run
 * on the test's own thread, apart from the last test, which lets a second thread write settings at
 * the same time.
 */
#include "http_api/api_commands/http_api_commands.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/settings_store_file.h"
#include "platform/http/http_client.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/http_api_enabled.h"
#include "settings/field/http_api_port.h"
#include "settings/field/selected_model.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/free_ports.h"
#include "support/temp_home.h"

namespace wim_dax::http_api::api_commands {
namespace {

namespace server = wim_dax::http_api;
using Json = nlohmann::json;

// Members are built in the order they are declared, and later ones use earlier ones: data_dir
// needs home, loopback needs store, settings takes plain pointers to loopback and events, and slot
// needs events, loopback and settings. Moving a line up past something it uses would read a member
// that is not built yet.
struct LocalApiCommands : ::testing::Test {
    LocalApiCommands() {
        // By now all members exist, so the store_path callback can already answer with data_dir.
        // The folder has to be there before the first read of the settings file inside it.
        std::filesystem::create_directories(data_dir);
        (void)settings::read_copy(*settings);
    }
    // The body of a destructor runs before the members go, so the server stops while the settings,
    // the token and the event recorder it works with are still alive.
    ~LocalApiCommands() override { server::stop_server(slot); }

    HttpApiCommandContext context() {
        return {.settings = *settings, .token = *loopback, .server = slot};
    }
    // Gives the status events as compact JSON texts in the order they were recorded. Comparing the
    // whole list checks the number of events as well as their contents, so one event too many
    // fails a test too.
    std::vector<std::string> statuses() {
        std::vector<std::string> texts;
        for (const auto& payload : events.payloads("http-api-status")) {
            texts.push_back(payload.dump());
        }
        return texts;
    }
    // The readiness route's status for this token on the running server.
    int status_with_token(std::uint16_t port, const std::string& token) {
        // The proxy is off so that a proxy set up on the machine cannot take a request meant for
        // 127.0.0.1.
        const wim_dax::http::Client client(wim_dax::http::ClientOptions{.use_proxy = false});
        auto response =
            client.send({.method = "GET",
                         .url = "http://127.0.0.1:" + std::to_string(port) + "/v1/readiness",
                         .headers = {{.name = "x-wim-dax-api-token", .value = token}}});
        // -1 is no HTTP status, so a request without an answer cannot pass for a 200 or a 401.
        return response ? response->status() : -1;
    }
    Json stored_settings() {
        // The check is about the file, so changes still waiting in memory have to be written out
        // first.
        settings->flush();
        return Json::parse(std::ifstream(data_dir / "settings_store.json"))["settings"];
    }

    wim_dax::test::TempHome home;
    std::filesystem::path data_dir = home.data_dir() / "wim-dax";
    std::shared_ptr<secrets::MemorySecretStore> store =
        std::make_shared<secrets::MemorySecretStore>();
    std::shared_ptr<core::LoopbackToken> loopback = std::make_shared<core::LoopbackToken>(*store);
    wim_dax::test::EventRecorder events;
    std::shared_ptr<settings::SettingsService> settings =
        std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = [this]() -> std::expected<std::filesystem::path, std::string> {
                return data_dir / "settings_store.json";
            },
            .loopback_token = loopback.get(),
            .events = &events});
    server::HttpApiServerSlot slot{events, server::RouteState(loopback, settings)};
    std::uint16_t port = wim_dax::test::free_loopback_ports(1).front();
};

TEST_F(LocalApiCommands, EnablingFollowsTheSettingsAndAPortSetWhileOffIsOnlySaved) {
    // Forgets what the set-up recorded, so the counts below belong to the commands of this test.
    events.clear();
    ASSERT_TRUE(set_http_api_enabled(context(), false).has_value());
    EXPECT_EQ(events.count("settings-changed"), 0u) << "the stored value: nothing is written";
    // Port 0 is refused before anything is stored: the next line still finds 8978, the value a new
    // settings file starts with.
    EXPECT_EQ(set_http_api_port(context(), 0), std::unexpected(std::string("Port must be > 0")));
    EXPECT_EQ(settings::field::http_api_port(*settings), 8978);

    ASSERT_TRUE(set_http_api_port(context(), port).has_value());
    EXPECT_FALSE(slot.running_port());
    EXPECT_EQ(stored_settings()["http_api_port"], port);
    EXPECT_TRUE(statuses().empty());

    ASSERT_TRUE(set_http_api_enabled(context(), true).has_value());
    EXPECT_EQ(slot.running_port(), port);
    EXPECT_EQ(stored_settings()["http_api_enabled"], true);
    ASSERT_TRUE(set_http_api_port(context(), port).has_value());
    // The list holds the one event from switching on, though a port command followed it. Had that
    // command restarted the server, a second entry would be here.
    EXPECT_EQ(statuses(), std::vector<std::string>{R"({"error":null,"port":)" +
                                                   std::to_string(port) + R"(,"running":true})"})
        << "the same port leaves the server alone";
    ASSERT_TRUE(set_http_api_enabled(context(), false).has_value());
    EXPECT_FALSE(slot.running_port());
}

TEST_F(LocalApiCommands, APortHeldByAnotherSocketIsSavedAndReportedByTheStatusEvent) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The holder listens on the very port the server is about to ask for, so the server's own bind
    // has to fail.
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_TRUE(set_http_api_port(context(), port).has_value());
    // The command succeeds although no server runs: its result tells that the setting was saved,
    // and the failed bind shows in the status event and in the empty running port.
    EXPECT_TRUE(set_http_api_enabled(context(), true).has_value());
    EXPECT_FALSE(slot.running_port());
    EXPECT_EQ(statuses(), std::vector<std::string>{R"({"error":"Address already in use","port":)" +
                                                   std::to_string(port) + R"(,"running":false})"});
    EXPECT_EQ(settings::field::http_api_enabled(*settings), true);
    ::close(holder);
}

TEST_F(LocalApiCommands, ARotatedTokenIsRefusedByTheRunningServerAtOnce) {
    ASSERT_TRUE(set_http_api_port(context(), port).has_value());
    ASSERT_TRUE(set_http_api_enabled(context(), true).has_value());
    const auto old_token = reveal_http_api_token(context()).value();
    EXPECT_EQ(old_token.size(), 64u);
    EXPECT_EQ(status_with_token(port, old_token), 200);

    const auto rotated = rotate_http_api_token(context());
    ASSERT_TRUE(rotated.has_value());
    const auto fresh = reveal_http_api_token(context()).value();
    EXPECT_NE(fresh, old_token);
    // The status shows the ends of the token alone. With 64 characters, substr(0, 6) is the first
    // six and substr(58) the last six, since 64 - 58 = 6.
    EXPECT_EQ(to_json(*rotated).dump(), R"({"enabled":true,"port":)" + std::to_string(port) +
                                            R"(,"token":")" + fresh.substr(0, 6) + "…" +
                                            fresh.substr(58) + R"(","token_available":true})");
    // The test does not restart the server between the rotation and these two requests, so the
    // guard has to compare with the present token and not with one remembered from the start.
    EXPECT_EQ(status_with_token(port, old_token), 401);
    EXPECT_EQ(status_with_token(port, fresh), 200);
    EXPECT_EQ(store->get(core::kLoopbackTokenAccount).value(), fresh);
}

TEST_F(LocalApiCommands, AFailingStoreFailsStatusRevealAndRotateAndChangesNothing) {
    store->fail_with("Cannot create an item in a locked collection");
    const auto before = stored_settings();
    // Both commands have run before the loop body starts. The list owns its strings, which matters
    // because the results they come from are temporaries.
    for (const auto& error : {get_http_api_status(context()).error(),
                              std::string(reveal_http_api_token(context()).error())}) {
        EXPECT_NE(error.find("Cannot create an item in a locked collection"), std::string::npos)
            << error;
    }
    EXPECT_FALSE(rotate_http_api_token(context()).has_value());
    // A token that could not be stored must not stay in memory either, or it would work until the
    // program ends and then be lost.
    EXPECT_FALSE(loopback->cached());
    EXPECT_EQ(stored_settings(), before);
}

// Does without the fixture, whose constructor reads the settings at once: here the old token must
// be in the file, and the store must already be failing, before that first read.
TEST(LocalApiCommandsLegacy, AnOlderTokenIsMovedClearedAndWrittenOnce) {
    wim_dax::test::TempHome home;
    const auto data_dir = home.data_dir() / "wim-dax";
    const std::string legacy = "token-of-an-older-version";
    wim_dax::test::write_settings_store(data_dir,
                                        [&](nlohmann::json& s) { s["http_api_token"] = legacy; });
    auto store = std::make_shared<secrets::MemorySecretStore>();
    auto loopback = std::make_shared<core::LoopbackToken>(*store);
    wim_dax::test::EventRecorder events;
    store->fail_with("the keyring is locked");
    auto settings = std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
        .store_path = [&]() -> std::expected<std::filesystem::path, std::string> {
            return data_dir / "settings_store.json";
        },
        .loopback_token = loopback.get()});
    (void)settings::read_copy(*settings);
    server::HttpApiServerSlot slot{events, server::RouteState(loopback, settings)};
    const HttpApiCommandContext context{.settings = *settings, .token = *loopback, .server = slot};
    EXPECT_FALSE(get_http_api_status(context).has_value());
    EXPECT_EQ(settings->unmigrated_api_token(), legacy) << "a failing store keeps the only copy";

    // Lifts the failure. The status request that follows is what moves the token, so no restart is
    // needed once the store works again.
    store->fail_with(std::nullopt);
    const auto status = get_http_api_status(context);
    ASSERT_TRUE(status.has_value()) << status.error();
    // The old token has 25 characters, below the 32 from which a part is shown, unlike the 64 of a
    // generated one.
    EXPECT_EQ(status->token, "••••") << "a token under 32 characters shows nothing of itself";
    EXPECT_EQ(reveal_http_api_token(context), legacy);
    EXPECT_FALSE(settings->unmigrated_api_token());
    EXPECT_EQ(store->get(core::kLoopbackTokenAccount).value(), legacy);
    settings->flush();
    const auto stored = Json::parse(std::ifstream(data_dir / "settings_store.json"));
    // value() falls back to an empty text when the key is missing, so a removed key and an emptied
    // one both pass.
    EXPECT_EQ(stored["settings"].value("http_api_token", std::string()), "");
}

TEST_F(LocalApiCommands, ASettingSavedMeanwhileByAnotherPathIsKept) {
    // Another path counts up the model while the port changes: a port write made from an
    // older copy of the settings would set the count back.
    std::atomic<bool> done{false};
    // A plain int is enough: the other thread alone changes it, and the test reads it after
    // join().
    int setbacks = 0;
    std::thread other([&] {
        for (int i = 1; !done; ++i) {
            settings->update_settings([i](settings::AppSettings& s) {
                settings::field::selected_model(s) = std::to_string(i);
            });
            // Counts a write that was undone. If the thread has stored 7 and a port change then
            // puts back a copy taken at 6, the read gives 6, and 6 < 7 adds one.
            setbacks += std::stoi(settings::field::selected_model(*settings)) < i;
        }
    });
    // 400 port changes, 9000 to 9399, give the two writers many chances to overlap. The API is off
    // in a new settings file, so the ports are saved and no server moves.
    for (std::uint16_t p = 9000; p < 9400; ++p) {
        ASSERT_TRUE(set_http_api_port(context(), p).has_value());
    }
    done = true;
    other.join();
    EXPECT_EQ(setbacks, 0);
    EXPECT_EQ(settings::field::http_api_port(*settings), 9399);
}

}  // namespace
}  // namespace wim_dax::http_api::api_commands
