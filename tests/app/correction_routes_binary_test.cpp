// The local API's correction routes of the running program, answered from its corrections.db.
// The API token lives in the keyring: the test brings a session keyring where there is none.
#include <csignal>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/secrets/loopback_token.h"
#include "core/secrets/secrets.h"
#include "correction_tracker/correction_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/free_ports.h"
#include "support/session_bus.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

// Runs one toggle end to end: a row is seeded straight into the database, switched off over HTTP,
// then checked both in the answer and through the test's own store.
TEST(CorrectionRoutesBinary, ATogglingRequestAnswersWithTheListFromTheDatabase) {
    test::TempHome home;
    const auto session =
        test::start_session_keyring(home, secrets::KeychainSecretStore::service_available());
    ASSERT_TRUE(session) << session.error();
    secrets::KeychainSecretStore keyring{std::string(core::kSecretService)};
    const std::string token = core::generate_loopback_token();
    // The token has to be in the keyring under this account before the launch, since the request
    // further down presents the same string as its bearer token.
    ASSERT_TRUE(keyring.set(core::kLoopbackTokenAccount, token).has_value());

    const auto data_dir = home.data_dir() / "com.tavrolin.wimdax";
    // One port number serves the settings, the awaited log line and the client, so it is picked
    // before any of them.
    const auto port = test::free_loopback_ports(1).front();
    test::write_settings_store(data_dir, [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
    });
    const auto store = correction_tracker::CorrectionStore::open(data_dir);
    ASSERT_TRUE(store.has_value()) << store.error();
    // The only row the test adds; the request names it as id 1.
    ASSERT_TRUE((*store)->upsert_manual_correction("teh", "the", false, 42).has_value());

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    // A request sent before the listener is up would find nobody on the port.
    ASSERT_TRUE(
        app.wait_for_output("http_api: listening on 127.0.0.1:" + std::to_string(port), 20s))
        << app.output();
    httplib::Client client("127.0.0.1", port);
    const auto answer =
        client.Post("/v1/dictionary/corrections/toggle", {{"Authorization", "Bearer " + token}},
                    R"({"id": 1, "active": false})", "application/json");
    // An httplib result is empty when no response arrived, so this must hold before the status and
    // body are read.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    const auto body = nlohmann::json::parse(answer->body);
    EXPECT_EQ(body["status"], "ok");
    // Fatal on a mismatch, because indexing element 0 of an empty const JSON array is undefined.
    ASSERT_EQ(body["corrections"].size(), 1u) << answer->body;
    EXPECT_EQ(body["corrections"][0]["original"], "teh");
    EXPECT_EQ(body["corrections"][0]["is_active"], false);
    EXPECT_EQ(body["corrections"][0]["auto_apply"]["status"], "disabled");
    const auto listed = (*store)->list_corrections();
    ASSERT_TRUE(listed.has_value());
    EXPECT_FALSE((*listed)[0].is_active) << "the row changed in the file";

    app.send_signal(SIGTERM);
    // Non-fatal, so the token is still removed from the keyring after a bad exit.
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
    (void)keyring.remove(core::kLoopbackTokenAccount);
}

}  // namespace
}  // namespace wim_dax::app
