// Read-back through the local speech runtime: the running program recognises a signalled
// dictation and has a stand-in runtime on a loopback port speak it, then plays the runtime's
// audio into the sink of the test's own PulseAudio daemon.
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "readback_fixture.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/free_ports.h"
#include "support/pulse_daemon.h"
#include "support/temp_home.h"
#include "support/wav_peak.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reads one JSON text per line, one for each request. A file that does not exist gives an empty
// list, which the caller's check on the count reports.
std::vector<std::string> recorded_bodies(const fs::path& record) {
    std::ifstream in(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(RuntimeReadbackBinary, ADictationIsSpokenBackThroughTheRuntime) {
    test::DictationHome dictation;
    auto& home = dictation.home;
    if (!dictation.pulse->ready())
        GTEST_SKIP() << dictation.pulse->failure();
    // Chosen before either process starts, since the runtime and the app must both be given the
    // same port.
    const auto port = std::to_string(test::free_loopback_ports(1).at(0));
    const auto record = home.root() / "speech-requests.jsonl";
    test::BackgroundProcess runtime(
        {"python3", WIM_DAX_RUNTIME_STAND_IN, "--port", port, "--record", record.string()});
    // The app starts only after the runtime listens, so its request cannot come too early.
    ASSERT_TRUE(runtime.wait_for_output("listening", test::kLogWait)) << runtime.output();
    // A child process gets its environment when it starts, so both variables and the settings must
    // be in place before the app is launched.
    home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", port);
    home.set_env("WIM_DAX_TTS_SIDECAR_URL", "http://127.0.0.1:" + port + "/v1/audio/speech");

    test::write_readback_settings(dictation.data_dir(), "kokoro");

    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    const auto heard = home.root() / "heard.wav";
    test::dictate_and_hear(app, "Speaking 1 chunk(s) with Sidecar engine", heard);
    // A fatal check inside the helper returns only from the helper, so the test has to stop itself
    // here.
    if (HasFatalFailure())
        return;

    const auto bodies = recorded_bodies(record);
    ASSERT_EQ(bodies.size(), 1u) << app.output();
    const auto body = nlohmann::json::parse(bodies[0]);
    std::vector<std::string> keys;
    // Parsed a second time because nlohmann::json sorts its keys, which would make the check below
    // pass for any body. The ordered type keeps them as they were sent.
    const auto in_order = nlohmann::ordered_json::parse(bodies[0]);
    for (const auto& item : in_order.items()) {
        keys.push_back(item.key());
    }
    EXPECT_TRUE(std::ranges::is_sorted(keys));
    EXPECT_EQ(body["format"], "wav");
    EXPECT_EQ(body["input"], body["text"]);
    EXPECT_NE(body["input"].get<std::string>().find("forward"), std::string::npos) << bodies[0];
    EXPECT_EQ(body["extra_controls"]["provider_id"], "kokoro");
    EXPECT_EQ(app.output().find("Speech output failed"), std::string::npos) << app.output();
    // A silent recording would peak at 0, so this shows that the audio really reached the sink.
    EXPECT_GT(test::wav_peak(heard), 0.05) << app.output();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
