// The MCP endpoint of the running program, asked over HTTP as an assistant program asks it:
// speech through the test's PulseAudio daemon, the system voices, the voice profiles, and
// recordings made with espeak-ng and sox transcribed by the offline recogniser.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "dictation_fixture.h"
#include "stt/servers/wire_audio.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/speech_fixture.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
namespace fs = std::filesystem;

const std::string kToken(64, 'm');

struct McpClient {
    explicit McpClient(std::uint16_t port) : client("127.0.0.1", port) {
        client.set_read_timeout(60s);
    }

    // The JSON-RPC reply to one tools/call.
    Json call(const std::string& tool, const Json& arguments) {
        const Json message = {{"jsonrpc", "2.0"},
                              {"id", ++id},
                              {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", arguments}}}};
        const auto reply = client.Post("/mcp", {{"x-wim-dax-api-token", kToken}}, message.dump(),
                                       "application/json");
        EXPECT_TRUE(reply);
        if (!reply) {
            return nullptr;
        }
        EXPECT_EQ(reply->status, 200) << reply->body;
        return Json::parse(reply->body);
    }
    // The output text of a tool that succeeded.
    std::string output(const std::string& tool, const Json& arguments) {
        const Json reply = call(tool, arguments);
        EXPECT_FALSE(reply["result"].contains("isError")) << reply.dump();
        return reply["result"]["content"][0]["text"].get<std::string>();
    }

    httplib::Client client;
    int id = 0;
};

std::string wav_base64(const fs::path& wav) {
    return stt::servers::base64_encode(test::read_file(wav));
}

TEST(McpBinary, AnAssistantSpeaksListsAndTranscribesThroughTheRunningProgram) {
    test::DictationHome home;
    if (!home.pulse->ready())
        GTEST_SKIP() << home.pulse->failure();
    const auto port = test::free_loopback_ports(1).front();
    test::write_local_api_settings(home, port, kToken);
    const fs::path clip =
        test::speech_file("please send the report today", {.sample_rate = 44100, .channels = 2});
    const fs::path go_forward = home.home.root() / "go.wav";
    ASSERT_EQ(test::run_process({"sox", "-t", "raw", "-r", "16000", "-e", "signed-integer", "-b",
                                 "16", "-c", "1", test::kGoForwardRecording, "-r", "44100", "-c",
                                 "2", go_forward.string()})
                  .exit_code,
              0);
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", 10s)) << app.output();
    McpClient mcp(port);

    EXPECT_EQ(mcp.output("wim_dax.speak", {{"text", "  Hello from the assistant.  "}}),
              "Speech queued.");
    EXPECT_NE(app.output().find("Speaking 1 chunk(s) with System engine"), std::string::npos)
        << app.output();
    EXPECT_NE(app.output().find("trigger Some(\"mcp\")"), std::string::npos) << app.output();
    const Json inline_voice = mcp.call(
        "wim_dax.speak", {{"text", "hi"}, {"provider_id", "kokoro"}, {"model_id", "kokoro-82m"}});
    EXPECT_EQ(inline_voice["result"]["isError"], true) << inline_voice.dump();
    EXPECT_EQ(inline_voice["result"]["content"][0]["text"],
              "No verified Speech runtime is configured for this system.")
        << "the inline voice reached the manager";

    const Json voices = Json::parse(mcp.output("wim_dax.list_voices", "any"));
    ASSERT_TRUE(voices.is_array());
    ASSERT_FALSE(voices.empty()) << "espeak-ng lists its voices";
    EXPECT_EQ(voices[0]["engine"], "system");
    EXPECT_EQ(mcp.output("wim_dax.list_voice_profiles", nullptr), "[]");

    const Json heard =
        Json::parse(mcp.output("wim_dax.transcribe_wav", {{"audio_base64", wav_base64(clip)}}));
    EXPECT_TRUE(heard["text"].is_string()) << heard.dump();
    EXPECT_FALSE(heard["text"].get<std::string>().empty()) << heard.dump();
    EXPECT_TRUE(heard["segments"].is_array()) << heard.dump();
    const Json go = Json::parse(
        mcp.output("wim_dax.transcribe_wav", {{"audio_base64", wav_base64(go_forward)}}));
    EXPECT_EQ(go["text"], test::kGoForwardText) << "44.1 kHz stereo, heard at 16 kHz mono";

    const Json not_wav = mcp.call("wim_dax.transcribe_wav", {{"audio_base64", "aGVsbG8="}});
    EXPECT_EQ(not_wav["result"]["isError"], true) << not_wav.dump();

    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(20s), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
