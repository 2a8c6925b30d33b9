// The MCP endpoint of the running program, asked over HTTP as an assistant program asks it:
// speech through the test's PulseAudio daemon, the system voices, the voice profiles, and
// recordings made with espeak-ng and sox transcribed by the offline recogniser.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "dictation_fixture.h"
#include "platform/sqlite/sqlite.h"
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

// Both sides have to hold the same token: it goes into the settings before the program starts, and
// each request sends it in the x-wim-dax-api-token header.
const std::string kToken(64, 'm');

// Two levels of access to the tools: call() hands back the whole JSON-RPC reply, so a test can
// look at a refusal, while output() builds on it and unwraps the text of a success. The HTTP
// client stays open to the tests, which also post to plain routes with it.
struct McpClient {
    explicit McpClient(std::uint16_t port) : client("127.0.0.1", port) {
        // The answer to a transcription carries the text itself, so the read has to outlast the
        // recogniser's run.
        client.set_read_timeout(60s);
    }

    // The JSON-RPC reply to one tools/call.
    Json call(const std::string& tool, const Json& arguments) {
        // The id goes up before it is used, so the first call is 1. The arguments are passed on as
        // given: a null stays a null in the message.
        const Json message = {{"jsonrpc", "2.0"},
                              {"id", ++id},
                              {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", arguments}}}};
        const auto reply = client.Post("/mcp", {{"x-wim-dax-api-token", kToken}}, message.dump(),
                                       "application/json");
        EXPECT_TRUE(reply);
        // EXPECT_TRUE only records the failure and goes on, so this return keeps the lines below
        // from dereferencing a reply that never came.
        if (!reply) {
            return nullptr;
        }
        // A tool that refuses still answers 200; its refusal lies in the result, under isError.
        EXPECT_EQ(reply->status, 200) << reply->body;
        return Json::parse(reply->body);
    }
    // The output text of a tool that succeeded.
    std::string output(const std::string& tool, const Json& arguments) {
        const Json reply = call(tool, arguments);
        // Success is the absence of the key: a reply with isError set to false would fail here
        // too.
        EXPECT_FALSE(reply["result"].contains("isError")) << reply.dump();
        return reply["result"]["content"][0]["text"].get<std::string>();
    }

    httplib::Client client;
    int id = 0;
};

// The tool takes its audio as text inside the JSON message, so the whole WAV file, header
// included, is encoded.
std::string wav_base64(const fs::path& wav) {
    return stt::servers::base64_encode(test::read_file(wav));
}

TEST(McpBinary, AnAssistantSpeaksListsAndTranscribesThroughTheRunningProgram) {
    test::DictationHome home;
    // A machine where the test's PulseAudio daemon does not come up skips the test with the
    // daemon's reason instead of failing it.
    if (!home.pulse->ready())
        GTEST_SKIP() << home.pulse->failure();
    // The port is chosen first because the settings must name it, and the settings must be on disk
    // before the program starts.
    const auto port = test::free_loopback_ports(1).front();
    test::write_local_api_settings(home, port, kToken);
    // 44.1 kHz stereo is not what the recogniser hears, so this clip and the next one have to be
    // mixed down and resampled on the way.
    const fs::path clip =
        test::speech_file("please send the report today", {.sample_rate = 44100, .channels = 2});
    const fs::path go_forward = home.home.root() / "go.wav";
    // Raw samples have no header to describe them, so sox is told the input format in full: 16
    // kHz, 16-bit signed, one channel. The second -r and -c set the format of the WAV it writes.
    ASSERT_EQ(test::run_process({"sox", "-t", "raw", "-r", "16000", "-e", "signed-integer", "-b",
                                 "16", "-c", "1", test::kGoForwardRecording, "-r", "44100", "-c",
                                 "2", go_forward.string()})
                  .exit_code,
              0);
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    // The started line alone does not show that the port is open, so the first request waits for
    // the listener's own line.
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();
    McpClient mcp(port);

    EXPECT_EQ(mcp.output("wim_dax.speak", {{"text", "  Hello from the assistant.  "}}),
              "Speech queued.");
    // The speech is queued: it starts after the answer, and its log line comes on its own time.
    EXPECT_TRUE(app.wait_for_output("Speaking 1 chunk(s) with System engine", test::kLogWait))
        << app.output();
    // The log line names the way the request came in, which tells this speech from speech started
    // elsewhere in the program.
    EXPECT_TRUE(app.wait_for_output("trigger Some(\"mcp\")", test::kLogWait)) << app.output();
    // A provider and model named in the request itself, with no such runtime set up in this home.
    // The refusal has to come from the speech side, not from the reading of the arguments.
    const Json inline_voice = mcp.call(
        "wim_dax.speak", {{"text", "hi"}, {"provider_id", "kokoro"}, {"model_id", "kokoro-82m"}});
    EXPECT_EQ(inline_voice["result"]["isError"], true) << inline_voice.dump();
    EXPECT_EQ(inline_voice["result"]["content"][0]["text"],
              "No verified Speech runtime is configured for this system.")
        << "the inline voice reached the manager";

    // The tool's text is itself JSON, so it is parsed a second time after output() has taken it
    // out of the reply.
    const Json voices = Json::parse(mcp.output("wim_dax.list_voices", Json::object()));
    ASSERT_TRUE(voices.is_array());
    // An ASSERT, since the lines below index the first voice.
    ASSERT_FALSE(voices.empty()) << "espeak-ng lists its voices";
    EXPECT_EQ(voices[0]["engine"], "system");
    // Null arguments count as none, just as the empty object does for list_voices above. A fresh
    // home has no profiles, hence the empty list.
    EXPECT_EQ(mcp.output("wim_dax.list_voice_profiles", nullptr), "[]");

    // A voice is one the list names: anything else is refused before an engine sees it.
    EXPECT_EQ(mcp.output("wim_dax.speak", {{"text", "hi"}, {"voice_id", voices[0]["id"]}}),
              "Speech queued.");
    // One sentence for three entrances: the MCP tool and both HTTP routes below must refuse the
    // voice in the same words.
    const std::string kNoSuchVoice =
        "No voice \"../../../etc/passwd\" is available for the speech engine in use; the voice "
        "list names the voices to choose from.";
    // An id shaped like a path, which the voice list does not contain.
    const Json path_voice =
        mcp.call("wim_dax.speak", {{"text", "hi"}, {"voice_id", "../../../etc/passwd"}});
    EXPECT_EQ(path_voice["result"]["isError"], true) << path_voice.dump();
    EXPECT_EQ(path_voice["result"]["content"][0]["text"], kNoSuchVoice);
    // The plain routes call the field preferred_voice_id and, unlike the MCP tool, report the
    // refusal by a status other than 200, with the sentence under "error".
    for (const char* route : {"/v1/speak", "/v1/tts/synthesize"}) {
        const auto reply = mcp.client.Post(
            route, {{"x-wim-dax-api-token", kToken}},
            Json{{"text", "hi"}, {"preferred_voice_id", "../../../etc/passwd"}}.dump(),
            "application/json");
        ASSERT_TRUE(reply) << route;
        EXPECT_NE(reply->status, 200) << route;
        EXPECT_EQ(Json::parse(reply->body)["error"], kNoSuchVoice) << route;
    }

    // For synthetic speech the test asks for some text and a list of segments, not for exact
    // words.
    const Json heard =
        Json::parse(mcp.output("wim_dax.transcribe_wav", {{"audio_base64", wav_base64(clip)}}));
    EXPECT_TRUE(heard["text"].is_string()) << heard.dump();
    EXPECT_FALSE(heard["text"].get<std::string>().empty()) << heard.dump();
    EXPECT_TRUE(heard["segments"].is_array()) << heard.dump();
    // This recording has a known transcript, so the words are compared exactly; a wrong rate or a
    // bad mix of the channels would show here.
    const Json go = Json::parse(
        mcp.output("wim_dax.transcribe_wav", {{"audio_base64", wav_base64(go_forward)}}));
    EXPECT_EQ(go["text"], test::kGoForwardText) << "44.1 kHz stereo, heard at 16 kHz mono";

    // Audio that is no WAV is a tool error inside a 200 reply, as call() checks the status here as
    // well.
    const Json not_wav = mcp.call("wim_dax.transcribe_wav", {{"audio_base64", "aGVsbG8="}});
    EXPECT_EQ(not_wav["result"]["isError"], true) << not_wav.dump();

    app.send_signal(SIGTERM);
    // The program has to end by itself with status 0 within the limit; a wait that runs out has no
    // exit status and fails the comparison.
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// Requests that one reader could take one way and another reader another are refused by the
// running program: a tool call by position, a key given twice to the settings or to a tool, and
// a history that a newer version owns is answered with the History page's sentence.
TEST(McpBinary, AmbiguousRequestsAndANewerHistoryAreRefusedByTheRunningProgram) {
    test::DictationHome home;
    if (!home.pulse->ready())
        GTEST_SKIP() << home.pulse->failure();
    const auto port = test::free_loopback_ports(1).front();
    test::write_local_api_settings(home, port, kToken);
    {
        // The history is planted before the program starts, and the block closes this connection
        // before the program opens the same file.
        auto db = sqlite::Connection::open(home.data_dir() / "history.db");
        ASSERT_TRUE(db) << db.error().message;
        // user_version is a number SQLite stores for the application; 999 makes the file look as
        // if a later schema had written it.
        ASSERT_TRUE(db->execute_batch(
            "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "file_name TEXT NOT NULL, timestamp INTEGER NOT NULL, transcription_text TEXT NOT "
            "NULL); PRAGMA user_version = 999;"));
    }
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    ASSERT_TRUE(app.wait_for_output("http_api: listening on", test::kLogWait)) << app.output();
    // A bare client rather than McpClient: the bodies below are raw text, because a JSON object
    // built in code could not hold the same key twice.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30s);
    const httplib::Headers token{{"x-wim-dax-api-token", kToken}};
    // Each answer is compared whole, columns included. A duplicate is reported at the closing
    // quote of the second key: in the settings patch the first pair and its comma end at column
    // 19, and the 15 characters of the quoted key bring it to 34. A repeated key spoils the whole
    // message, so that MCP answer is a 400 with a null id, while wrong parameters are answered
    // with 200 and the request's own id.
    const struct {
        const char* name;
        const char* path;
        const char* body;  // none: a GET
        int status;
        std::string answer;  // the whole body
    } cases[] = {
        {"a tool call by position", "/mcp",
         R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":["wim_dax.list_voices"]})", 200,
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: sequence, expected struct ToolCallParams"}})"},
        {"tool arguments by position", "/mcp",
         R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"wim_dax.speak","arguments":["hello"]}})",
         200,
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: sequence, expected the tool's arguments by name"}})"},
        {"a tool argument the tool does not take", "/mcp",
         R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"wim_dax.list_voices","arguments":{"any":"thing"}}})",
         200,
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Invalid tool call params: unknown argument `any`; wim_dax.list_voices takes none"}})"},
        {"a tool argument twice", "/mcp",
         R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"wim_dax.speak","arguments":{"text":"a","text":"b"}}})",
         400,
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: duplicate field `text` at line 1 column 109"}})"},
        {"a setting twice", "/v1/settings/patch", R"({"history_limit":4,"history_limit":9})", 422,
         "Failed to deserialize the JSON body into the target type: duplicate field "
         "`history_limit` at line 1 column 34"},
        {"a newer history", "/v1/history", nullptr, 409,
         Json{{"error",
               "This history was written by a newer version of Wim Dax; it is left as "
               "it is."}}
             .dump()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a body is sent as a GET; the history case is the one that has none.
        const auto reply = c.body ? client.Post(c.path, token, c.body, "application/json")
                                  : client.Get(c.path, token);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << reply->body;
        EXPECT_EQ(reply->body, c.answer);
    }
    // Refusing the patch also means storing nothing from it: the later of its two values must not
    // have reached the settings file.
    EXPECT_EQ(test::read_file(home.data_dir() / "settings_store.json").find("\"history_limit\":9"),
              std::string::npos);
    // The copy keeps the valid token and the body below is a well-formed ping, so the version
    // header is the one thing left to refuse.
    httplib::Headers bogus_version = token;
    bogus_version.emplace("MCP-Protocol-Version", "bogus");
    const auto versioned = client.Post(
        "/mcp", bogus_version, R"({"jsonrpc":"2.0","id":4,"method":"ping"})", "application/json");
    ASSERT_TRUE(versioned);
    EXPECT_EQ(versioned->status, 400) << "a protocol version this endpoint does not speak";
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

}  // namespace
}  // namespace wim_dax::app
