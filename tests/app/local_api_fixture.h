#pragma once

// The headless program with its local API on a free port, over a PulseAudio daemon of the
// test's own, and a client that calls it with the API token.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dictation_fixture.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/free_ports.h"

namespace wim_dax::test {

// The token an older settings store held; the program moves it into its secret store.
inline const std::string kLocalApiToken(64, 'c');

struct LocalApi {
    explicit LocalApi(std::uint16_t port) : client("127.0.0.1", port) {
        // The first transcription loads the recogniser, slow in a sanitised build on a busy
        // machine.
        client.set_read_timeout(std::chrono::seconds(120));
    }

    std::pair<int, std::string> get(const std::string& path) {
        const auto reply = client.Get(path, {{"x-wim-dax-api-token", kLocalApiToken}});
        return reply ? std::pair{reply->status, reply->body} : std::pair{-1, std::string()};
    }
    std::pair<int, std::string> post(const std::string& path, const std::string& body) {
        const auto reply =
            client.Post(path, {{"x-wim-dax-api-token", kLocalApiToken}}, body, "application/json");
        return reply ? std::pair{reply->status, reply->body} : std::pair{-1, std::string()};
    }
    // A WAV file sent to /v1/transcribe as the command-line client sends it.
    std::pair<int, std::string> transcribe(const std::string& wav) {
        const std::string form =
            "--b0undary\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n" +
            wav + "\r\n--b0undary--\r\n";
        const auto reply = client.Post("/v1/transcribe", {{"x-wim-dax-api-token", kLocalApiToken}},
                                       form, "multipart/form-data; boundary=b0undary");
        return reply ? std::pair{reply->status, reply->body} : std::pair{-1, std::string()};
    }

    httplib::Client client;
};

struct LocalApiBinary : ::testing::Test {
    void SetUp() override {
        if (!home.pulse->ready())
            GTEST_SKIP() << home.pulse->failure();
        write_local_api_settings(home, port, kLocalApiToken);
    }
    // Starts the program (another build of it when named) and waits until its local API listens.
    void start(const std::string& binary = WIM_DAX_BINARY) {
        app.emplace(std::vector<std::string>{binary, "--headless"});
        ASSERT_TRUE(app->wait_for_output(kAppStartedLine, std::chrono::seconds(120)))
            << app->output();
        ASSERT_TRUE(app->wait_for_output("http_api: listening on", std::chrono::seconds(60)))
            << app->output();
    }
    void stop() {
        app->send_signal(SIGTERM);
        EXPECT_EQ(app->wait(std::chrono::seconds(60)), 0) << app->output();
    }

    DictationHome home;
    std::uint16_t port = free_loopback_ports(1).front();
    std::optional<BackgroundProcess> app;
    LocalApi api{port};
};

}  // namespace wim_dax::test
