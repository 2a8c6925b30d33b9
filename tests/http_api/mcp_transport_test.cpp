/*
 * Posts JSON-RPC messages to the /mcp endpoint of a running test server and compares the HTTP
 * status, content type and body. A request passes the Origin check (403) and then the token check
 * (401) before its protocol version or message can be refused with 400. Once a message is
 * accepted, errors in its method or parameters come back inside a JSON-RPC reply with status 200.
 * The fixture starts the server and sends nearly all requests through one helper; only blank
 * Origin headers are written by hand on the socket. Bodies are compared as text, so the order of
 * the keys in a reply matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_test_server.h"
#include "core/version.h"
#include "recording_speech.h"

namespace wim_dax::http_api {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Refusals made before the message is looked at are a plain error object, not a JSON-RPC envelope:
// there is no id to answer yet.
constexpr std::string_view kOriginRefusal =
    R"({"error":"MCP requests with a non-loopback Origin are not allowed."})";

// Each test gets its own server, so one that replaces the served state does not affect the others.
struct McpTransport : ::testing::Test {
    // Headers are a list and not a map, so a test can send the same name twice. `extra` goes
    // first, followed by the content type and the token; an empty `content_type` or a false
    // `with_token` leaves that header out.
    test::Reply post(std::string body, Headers extra = {}, bool with_token = true,
                     std::string content_type = "application/json") {
        Headers headers = std::move(extra);
        if (!content_type.empty()) {
            headers.emplace_back("Content-Type", content_type);
        }
        if (with_token) {
            headers.emplace_back("x-wim-dax-api-token", api.token());
        }
        return test::send("POST", api.url("/mcp"), headers, std::move(body));
    }

    // The version comes from the program's own constant, so a new release does not break the
    // comparison. The keys are in alphabetical order, as the server writes them.
    static std::string initialize_result() {
        return std::string(R"({"capabilities":{"tools":{}},"protocolVersion":"2025-06-18",)") +
               R"("serverInfo":{"name":"wim-dax","version":")" + core::kVersion + R"("}})";
    }

    test::ApiTestServer api;
};

TEST_F(McpTransport, InitializeEchoesTheIdItWasGiven) {
    // The id must come back with the same type and digits. 18446744073709551615 is the largest
    // unsigned 64-bit number: it does not fit a signed integer, and a double would round it. An
    // empty string still counts as an id, so that message is a request and gets a reply, and
    // unused params do not disturb it.
    const struct {
        const char* name;
        std::string body;
        std::string envelope;  // the reply up to the result
    } cases[] = {
        {"string id", R"({"jsonrpc":"2.0","id":"abc","method":"initialize"})",
         R"({"jsonrpc":"2.0","id":"abc")"},
        {"number id", R"({"jsonrpc":"2.0","id":42,"method":"initialize","params":{"x":1}})",
         R"({"jsonrpc":"2.0","id":42)"},
        {"negative id", R"({"jsonrpc":"2.0","id":-7,"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":-7)"},
        {"largest unsigned id",
         R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":18446744073709551615)"},
        {"empty string id", R"({"id":"","method":"initialize","jsonrpc":"2.0"})",
         R"({"jsonrpc":"2.0","id":"")"},
    };
    for (const auto& c : cases) {
        const test::Reply reply = post(c.body);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(reply.content_type, "application/json") << c.name;
        // The envelope stops after the id, so the result and the closing brace are added here.
        EXPECT_EQ(reply.body, c.envelope + R"(,"result":)" + initialize_result() + "}") << c.name;
    }
}

TEST_F(McpTransport, OriginCheckComesBeforeTheToken) {
    const struct {
        const char* origin;
        bool passes;
    } cases[] = {
        {"http://LOCALHOST:8080", true},
        {"http://[::1]:8080", true},
        {"   ", true},
        {"null", false},
        {"Null", false},
        {"https://example.com", false},
        {"http://127.0.0.2:8080", false},
        {"http://localhost.example.com", false},
    };
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"initialize"})";
    for (const auto& c : cases) {
        // Sending each origin with and without the token shows the order of the checks. A refused
        // origin gives 403 both times, while an accepted one without the token gets as far as 401.
        const test::Reply with_token = post(body, {{"Origin", c.origin}});
        const test::Reply without_token = post(body, {{"Origin", c.origin}}, false);
        if (c.passes) {
            EXPECT_EQ(with_token.status, 200) << c.origin;
            EXPECT_EQ(without_token.status, 401) << c.origin;
        } else {
            for (const test::Reply& reply : {with_token, without_token}) {
                EXPECT_EQ(reply.status, 403) << c.origin;
                EXPECT_EQ(reply.body, kOriginRefusal) << c.origin;
            }
        }
    }
}

// Written on the socket so that a blank or empty Origin is surely sent as it stands.
TEST_F(McpTransport, BlankOriginPasses) {
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"initialize"})";
    for (const char* origin : {"Origin:    \r\n", "Origin:\r\n", "Origin: \t \r\n"}) {
        // Each origin string brings its own line ending. The length is counted from the body
        // because no client library fills it in here.
        const std::string answer = test::raw_exchange(
            api.port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(origin) +
                          "Content-Type: application/json\r\nx-wim-dax-api-token: " + api.token() +
                          "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
        EXPECT_EQ(test::raw_status(answer), 200) << origin;
    }
}

// Status 200 covers errors as well: the HTTP exchange succeeded, and the error object inside tells
// what went wrong with the call.
TEST_F(McpTransport, EveryRequestIsAnsweredWithItsResultOrError) {
    // An unsupported method is -32601 and unusable params are -32602. An unknown tool is neither:
    // its params are well formed, so it comes back as a result with `isError` true. Method names
    // are compared with their case, an id of 0 is a real id, and arguments must be given by name
    // even to a tool that takes none.
    const struct {
        const char* name;
        const char* body;
        std::string reply;  // the whole reply, or its start when `prefix`
        bool prefix = false;
    } cases[] = {
        {"ping", R"({"jsonrpc":"2.0","id":"p","method":"ping"})",
         R"({"jsonrpc":"2.0","id":"p","result":{}})"},
        {"ping with params", R"({"jsonrpc":"2.0","id":0,"method":"ping","params":{}})",
         R"({"jsonrpc":"2.0","id":0,"result":{}})"},
        {"method in other case", R"({"jsonrpc":"2.0","id":2,"method":"Initialize"})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Unsupported MCP method 'Initialize'."}})"},
        {"a notification's method asked as a request",
         R"({"jsonrpc":"2.0","id":9,"method":"notifications/initialized"})",
         R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"Unsupported MCP method 'notifications/initialized'."}})"},
        {"tool call without params", R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})",
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: null)",
         true},
        {"tool call with string params",
         R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":"wim_dax.speak"})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: string)",
         true},
        {"tool call with positional params",
         R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":["wim_dax.list_voices"]})",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: sequence, expected struct ToolCallParams"}})"},
        {"tool call with positional arguments",
         R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"wim_dax.speak","arguments":["hi"]}})",
         R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: sequence, expected the tool's arguments by name"}})"},
        {"tool call with a string for its arguments",
         R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"wim_dax.list_voices","arguments":"x"}})",
         R"({"jsonrpc":"2.0","id":10,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: string \"x\", expected the tool's arguments by name"}})"},
        {"tool call without a name",
         R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{}})",
         R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Invalid tool call params: missing field `name`)",
         true},
        {"ping with params that are neither named nor absent",
         R"({"jsonrpc":"2.0","id":11,"method":"ping","params":5})",
         R"({"jsonrpc":"2.0","id":11,"error":{"code":-32602,"message":"Invalid params: 'ping' takes its params as an object."}})"},
        {"tools/list with positional params",
         R"({"jsonrpc":"2.0","id":12,"method":"tools/list","params":[]})",
         R"({"jsonrpc":"2.0","id":12,"error":{"code":-32602,"message":"Invalid params: 'tools/list' takes its params as an object."}})"},
        {"tool call with an argument the tool does not take",
         R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":"wim_dax.speak","arguments":{"text":"hi","voice":"amy"}}})",
         R"({"jsonrpc":"2.0","id":13,"error":{"code":-32602,"message":"Invalid tool call params: unknown argument `voice`; wim_dax.speak takes `locale`, `model_id`, `preset_id`, `profile_id`, `provider_id`, `text`, `voice_id`"}})"},
        {"tool call with an argument for a tool that takes none",
         R"({"jsonrpc":"2.0","id":14,"method":"tools/call","params":{"name":"wim_dax.list_voices","arguments":{"all":true}}})",
         R"({"jsonrpc":"2.0","id":14,"error":{"code":-32602,"message":"Invalid tool call params: unknown argument `all`; wim_dax.list_voices takes none"}})"},
        {"unknown tool is a failed run",
         R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"Wim_dax.speak"}})",
         R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"text":"Unknown Wim Dax MCP tool 'Wim_dax.speak'.","type":"text"}],"isError":true}})"},
    };
    for (const auto& c : cases) {
        const test::Reply reply = post(c.body);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(reply.content_type, "application/json") << c.name;
        // A prefix is used where the server's sentence goes on after the part that matters; all
        // other replies must match to the last character.
        if (c.prefix) {
            EXPECT_TRUE(reply.body.starts_with(c.reply)) << c.name << ": " << reply.body;
        } else {
            EXPECT_EQ(reply.body, c.reply) << c.name;
        }
    }
}

// A client names its protocol version in a header: one this endpoint does not speak is a bad
// request, after the caller's checks.
TEST_F(McpTransport, AProtocolVersionThisEndpointDoesNotSpeakIsABadRequest) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string refusal =
        R"({"error":"The MCP-Protocol-Version header names a protocol version this server does not speak; it speaks 2025-06-18."})";
    // No header at all passes, and so do two older versions. The value is compared whole, so a
    // known version followed by another word is refused, and with two headers a known first value
    // does not cover for an unknown second one. The last row shows that the token is checked
    // before the version.
    const struct {
        const char* name;
        Headers headers;
        bool token;
        int status;
    } cases[] = {
        {"none", {}, true, 200},
        {"this one", {{"MCP-Protocol-Version", "2025-06-18"}}, true, 200},
        {"an older one", {{"mcp-protocol-version", "2025-03-26"}}, true, 200},
        {"the oldest", {{"MCP-Protocol-Version", "2024-11-05"}}, true, 200},
        {"bogus", {{"MCP-Protocol-Version", "bogus"}}, true, 400},
        {"a future one", {{"MCP-Protocol-Version", "2099-01-01"}}, true, 400},
        {"a known one with a word after it",
         {{"MCP-Protocol-Version", "2025-06-18 beta"}},
         true,
         400},
        {"a known one, then a bogus one",
         {{"MCP-Protocol-Version", "2025-06-18"}, {"MCP-Protocol-Version", "x"}},
         true,
         400},
        {"bogus without the token", {{"MCP-Protocol-Version", "bogus"}}, false, 401},
    };
    for (const auto& c : cases) {
        const test::Reply reply = post(ping, c.headers, c.token);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        // The 401 reply has a different body, so the sentence is compared only for the version
        // refusals.
        if (c.status == 400) {
            EXPECT_EQ(reply.body, refusal) << c.name;
        }
    }
}

// A notification (no id) or a response is taken in with 202 and no body, and what a
// notification names is not run.
TEST_F(McpTransport, NotificationsAndResponsesAreAcceptedWithoutReply) {
    // The test keeps a pointer to the same recorder the server uses, so it can see whether
    // anything was spoken.
    const auto speech = std::make_shared<test::RecordingSpeech>();
    api.serve_with(RouteState(api.loopback, {}, {}, {.speech = speech}));
    // Four notifications, one of them with an unknown name, and two responses. The tool call
    // matters most: it is complete and would speak if it had an id.
    for (
        const char* body : {
            R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
            R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
            R"({"jsonrpc":"2.0","method":"notifications/unknown"})",
            R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"wim_dax.speak","arguments":{"text":"hi"}}})",
            R"({"jsonrpc":"2.0","id":5,"result":{}})",
            R"({"jsonrpc":"2.0","id":"x","error":{"code":-1,"message":"no"}})",
        }) {
        const test::Reply reply = post(body);
        EXPECT_EQ(reply.status, 202) << body;
        EXPECT_EQ(reply.body, "") << body;
        EXPECT_EQ(reply.content_type, std::nullopt) << body;
    }
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"ping"})", {}, false).status, 401)
        << "the token is asked for a notification too";
    EXPECT_TRUE(speech->calls().empty()) << "nothing was spoken for a notification";
    // The same call with an id does speak. Without this, the empty record above could also mean
    // that the recorder was never connected to the server.
    const test::Reply spoken = post(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wim_dax.speak","arguments":{"text":"hi"}}})");
    EXPECT_EQ(
        spoken.body,
        R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"text":"Speech queued.","type":"text"}]}})");
    EXPECT_EQ(speech->calls().size(), 1u);
}

// The body is judged once the caller passed the Origin check and holds the token; one without
// them is refused before its body is read. Only a body not declared JSON is answered in plain
// text.
TEST_F(McpTransport, MessagesThatAreNotOneValidMessageAreRefusedAfterTheCallerChecks) {
    // `id` is inserted as JSON text, so it is passed as null or 1 without further quotes. `detail`
    // lands inside a JSON string as it stands and must hold nothing that needs escaping.
    const auto invalid = [](std::string id, std::string detail) {
        return R"({"jsonrpc":"2.0","id":)" + id +
               R"(,"error":{"code":-32600,"message":"Invalid Request: )" + detail + R"("}})";
    };
    // Starts after the id, so each case can put its own id in front: a message with the wrong
    // version still gets its id back, 7 or 1.
    const std::string version =
        R"(,"error":{"code":-32600,"message":"JSON-RPC version must be 2.0"}})";
    const std::string batch =
        invalid("null", "batches are not supported; send one message per request.");
    // The id is returned when the message could be read and its id is a string or an integer;
    // otherwise the reply says null. Columns count from 1 and point at the end of the offending
    // token: in the "id twice" case the second key closes at column 28. Repeated keys are refused
    // inside a tool's arguments too. Text that is not JSON is -32700, and the other cases are
    // -32600. An array is answered as a batch even when it is empty or holds the fields of one
    // message.
    const struct {
        const char* name;
        const char* body;
        std::string reply;  // the whole reply, or its start when `prefix`
        bool prefix = false;
    } cases[] = {
        {"no version", R"({"id":7,"method":"initialize"})", R"({"jsonrpc":"2.0","id":7)" + version},
        {"version with a trailing blank", R"({"jsonrpc":"2.0 ","id":1,"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":1)" + version},
        {"version as a number", R"({"jsonrpc":2,"id":1,"method":"initialize"})",
         invalid("null", "invalid type: integer `2`, expected a string at line 1 column 12")},
        {"batch",
         R"([{"jsonrpc":"2.0","id":1,"method":"initialize"},{"jsonrpc":"2.0","id":2,"method":"tools/list"}])",
         batch},
        {"empty batch", "[]", batch},
        {"positional array", R"(["2.0",1,"initialize"])", batch},
        {"null id", R"({"jsonrpc":"2.0","id":null,"method":"initialize"})",
         invalid("null", "the id must be a string or an integer.")},
        {"object id", R"({"jsonrpc":"2.0","id":{"a":1},"method":"initialize"})",
         invalid("null", "the id must be a string or an integer.")},
        {"fractional id", R"({"jsonrpc":"2.0","id":1.5,"method":"initialize"})",
         invalid("null", "the id must be a string or an integer.")},
        {"no method", R"({"jsonrpc":"2.0","id":1})",
         invalid("1", "a message needs a method, or an id with a result or an error.")},
        {"a response with both result and error",
         R"({"jsonrpc":"2.0","id":1,"result":{},"error":{}})",
         invalid("1", "a message needs a method, or an id with a result or an error.")},
        {"not an object", R"("initialize")", invalid("null", "a message is a JSON object.")},
        {"id twice", R"({"jsonrpc":"2.0","id":1,"id":2,"method":"initialize"})",
         invalid("null", "duplicate field `id` at line 1 column 28")},
        {"a tool argument twice",
         R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wim_dax.speak","arguments":{"text":"a","text":"b"}}})",
         invalid("null", "duplicate field `text` at line 1 column 109")},
        {"not JSON", R"({"method":)",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )", true},
    };
    for (const auto& c : cases) {
        const test::Reply reply = post(c.body, {}, true);
        EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body;
        EXPECT_EQ(reply.content_type, "application/json") << c.name;
        if (c.prefix) {
            EXPECT_TRUE(reply.body.starts_with(c.reply)) << c.name << ": " << reply.body;
        } else {
            EXPECT_EQ(reply.body, c.reply) << c.name;
        }
        // This request fails both caller checks and has a bad body, and the Origin decides. The
        // next one has no Origin header and no token, and the token decides. Neither reply says
        // anything about the message.
        const test::Reply foreign = post(c.body, {{"Origin", "https://example.com"}}, false);
        EXPECT_EQ(foreign.status, 403) << c.name;
        EXPECT_EQ(foreign.body, kOriginRefusal) << c.name;
        EXPECT_EQ(post(c.body, {}, false).status, 401) << c.name;
    }
    // The message itself is valid, so the declared content type alone causes the 415.
    const test::Reply plain =
        post(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})", {}, true, "text/plain");
    EXPECT_EQ(plain.status, 415);
    EXPECT_EQ(plain.content_type, "text/plain; charset=utf-8");
}

// The tools come in a fixed order that is not alphabetical, while the keys inside each object are
// sorted. A tool without arguments has empty properties and no `required` list.
TEST_F(McpTransport, ToolsListIsTheCatalogueWithSortedKeys) {
    const test::Reply reply = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    const std::string string_type = R"({"type":"string"})";
    std::string speak_properties;
    // These names are in alphabetical order, and the refusal of an unknown argument to the
    // speaking tool lists the same ones. A new argument has to be added at its sorted place in
    // both tests.
    for (const char* key :
         {"locale", "model_id", "preset_id", "profile_id", "provider_id", "text", "voice_id"}) {
        // The comma goes before every entry but the first, giving
        // "locale":{"type":"string"},"model_id":{"type":"string"} and so on, with none at the end.
        speak_properties +=
            (speak_properties.empty() ? "" : ",") + std::string("\"") + key + "\":" + string_type;
    }
    const std::string expected =
        R"({"jsonrpc":"2.0","id":1,"result":{"tools":[)"
        R"({"description":"Speak text locally through Wim Dax's selected TTS engine or an optional voice/model/profile override.",)"
        R"("inputSchema":{"properties":{)" +
        speak_properties +
        R"(},"required":["text"],"type":"object"},"name":"wim_dax.speak"},)"
        R"({"description":"List voices available to the active Wim Dax TTS setup.",)"
        R"("inputSchema":{"properties":{},"type":"object"},"name":"wim_dax.list_voices"},)"
        R"({"description":"List saved Wim Dax voice-clone profiles.",)"
        R"("inputSchema":{"properties":{},"type":"object"},"name":"wim_dax.list_voice_profiles"},)"
        R"({"description":"Transcribe a bounded base64-encoded WAV payload locally. Arbitrary file paths are intentionally not accepted.",)"
        R"("inputSchema":{"properties":{"audio_base64":{"description":"Base64-encoded WAV bytes.","type":"string"}},)"
        R"("required":["audio_base64"],"type":"object"},"name":"wim_dax.transcribe_wav"}]}})";
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, expected);
}

}  // namespace
}  // namespace wim_dax::http_api
