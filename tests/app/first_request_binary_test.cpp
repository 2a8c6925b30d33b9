// The first request after the program starts, as a user makes it: the command-line client,
// with the token it reads from the keyring, right after the local API says it listens. The test
// brings a session keyring for the token where there is none.
#include <csignal>

#include <gtest/gtest.h>

#include "core/secrets/loopback_token.h"
#include "core/secrets/secrets.h"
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

TEST(FirstRequestAfterStart, TranscribeAnswersOnItsFirstTryAfterEachStart) {
    test::TempHome home;
    const auto session =
        test::start_session_keyring(home, secrets::KeychainSecretStore::service_available());
    ASSERT_TRUE(session) << session.error();
    secrets::KeychainSecretStore keyring{std::string(core::kSecretService)};
    ASSERT_TRUE(keyring.set(core::kLoopbackTokenAccount, core::generate_loopback_token()));
    const auto port = test::free_loopback_ports(1).front();
    // A fresh home's recogniser, the offline one, with the local API on.
    test::write_settings_store(home.data_dir() / "com.tavrolin.wimdax", [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
    });
    const std::string listening = "http_api: listening on 127.0.0.1:" + std::to_string(port);
    // The client finds the port in the settings file and the token in the keyring, as a user's.
    const std::vector<std::string> transcribe = {WIM_DAX_BINARY, "transcribe",
                                                 WIM_DAX_JFK_RECORDING};

    for (const char* start : {"the first start", "the restart"}) {
        SCOPED_TRACE(start);
        test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
        ASSERT_TRUE(app.wait_for_output(listening, 60s)) << app.output();
        const auto client = test::run_process_split(transcribe);
        EXPECT_EQ(client.exit_code, 0) << client.err << app.output();
        EXPECT_NE(client.out.find("country"), std::string::npos) << client.out;
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
    }
    (void)keyring.remove(core::kLoopbackTokenAccount);
}

}  // namespace
}  // namespace wim_dax::app
