#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_test_server.h"
#include "app/version.h"

namespace wim_dax::http_api {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kOriginRefusal =
    R"({"error":"MCP requests with a non-loopback Origin are not allowed."})";

struct McpTransport : ::testing::Test {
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

    static std::string initialize_result() {
        return std::string(R"({"capabilities":{"tools":{}},"protocolVersion":"2025-06-18",)") +
               R"("serverInfo":{"name":"wim-dax","version":")" + app::kVersion + R"("}})";
    }

    test::ApiTestServer api;
};

TEST_F(McpTransport, InitializeEchoesTheIdItWasGiven) {
    const struct {
        const char* name;
        std::string body;
        std::string envelope;  // the reply up to the result
    } cases[] = {
        {"string id", R"({"jsonrpc":"2.0","id":"abc","method":"initialize"})",
         R"({"jsonrpc":"2.0","id":"abc")"},
        {"number id", R"({"jsonrpc":"2.0","id":42,"method":"initialize","params":{"x":1}})",
         R"({"jsonrpc":"2.0","id":42)"},
        {"object id", R"({"jsonrpc":"2.0","id":{"a":[1,"x"],"b":null},"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":{"a":[1,"x"],"b":null})"},
        {"null id", R"({"jsonrpc":"2.0","id":null,"method":"initialize"})", R"({"jsonrpc":"2.0")"},
        {"no id", R"({"jsonrpc":"2.0","method":"initialize"})", R"({"jsonrpc":"2.0")"},
        {"no version counts as 2.0", R"({"id":7,"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":7)"},
    };
    for (const auto& c : cases) {
        const test::Reply reply = post(c.body);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(reply.content_type, "application/json") << c.name;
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
    const std::string body = R"({"id":1,"method":"initialize"})";
    for (const char* origin : {"Origin:    \r\n", "Origin:\r\n", "Origin: \t \r\n"}) {
        const std::string answer = test::raw_exchange(
            api.port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(origin) +
                          "Content-Type: application/json\r\nx-wim-dax-api-token: " + api.token() +
                          "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
        EXPECT_EQ(test::raw_status(answer), 200) << origin;
    }
}

TEST_F(McpTransport, ProtocolFaultsAreJsonRpcErrors) {
    const struct {
        const char* name;
        const char* body;
        std::string reply;  // the whole reply, or its start when `prefix`
        bool prefix = false;
    } cases[] = {
        {"version with a trailing blank", R"({"jsonrpc":"2.0 ","id":1,"method":"initialize"})",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"JSON-RPC version must be 2.0"}})"},
        {"ping", R"({"jsonrpc":"2.0","id":"p","method":"ping"})",
         R"({"jsonrpc":"2.0","id":"p","error":{"code":-32601,"message":"Unsupported MCP method 'ping'."}})"},
        {"cancellation notice",
         R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
         R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Unsupported MCP method 'notifications/cancelled'."}})"},
        {"method in other case", R"({"id":2,"method":"Initialize"})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Unsupported MCP method 'Initialize'."}})"},
        {"tool call without params", R"({"jsonrpc":"2.0","id":3,"method":"tools/call"})",
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: null)",
         true},
        {"tool call with string params",
         R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":"wim_dax.speak"})",
         R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Invalid tool call params: invalid type: string)",
         true},
        {"tool call without a name", R"({"id":5,"method":"tools/call","params":{}})",
         R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Invalid tool call params: missing field `name`)",
         true},
        {"unknown tool is a failed run",
         R"({"id":6,"method":"tools/call","params":{"name":"Wim_dax.speak"}})",
         R"({"jsonrpc":"2.0","id":6,"result":{"content":[{"text":"Unknown Wim Dax MCP tool 'Wim_dax.speak'.","type":"text"}],"isError":true}})"},
    };
    for (const auto& c : cases) {
        const test::Reply reply = post(c.body);
        EXPECT_EQ(reply.status, 200) << c.name;
        EXPECT_EQ(reply.content_type, "application/json") << c.name;
        if (c.prefix) {
            EXPECT_TRUE(reply.body.starts_with(c.reply)) << c.name << ": " << reply.body;
        } else {
            EXPECT_EQ(reply.body, c.reply) << c.name;
        }
    }
}

TEST_F(McpTransport, InitializedNoticeIsAcceptedWithoutReply) {
    for (const char* body : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                             R"({"jsonrpc":"2.0","id":9,"method":"notifications/initialized"})"}) {
        const test::Reply reply = post(body);
        EXPECT_EQ(reply.status, 202) << body;
        EXPECT_EQ(reply.body, "") << body;
        EXPECT_EQ(reply.content_type, std::nullopt) << body;
    }
}

// The decoder's own answers reach a caller that holds the token; one without it, or from a
// page of another site, is refused before its body is read.
TEST_F(McpTransport, BodiesThatDoNotFitAreRefusedAfterTheCallerChecks) {
    const struct {
        const char* name;
        const char* body;
        const char* content_type;
        int status;
    } cases[] = {
        {"version as a number", R"({"jsonrpc":2,"id":1,"method":"initialize"})", "application/json",
         422},
        {"batch", R"([{"id":1,"method":"initialize"},{"id":2,"method":"tools/list"}])",
         "application/json", 422},
        {"no method", R"({"jsonrpc":"2.0","id":1})", "application/json", 422},
        {"id twice", R"({"id":1,"id":2,"method":"initialize"})", "application/json", 422},
        {"not JSON", R"({"method":)", "application/json", 400},
        {"plain text", R"({"method":"initialize"})", "text/plain", 415},
    };
    for (const auto& c : cases) {
        const test::Reply reply = post(c.body, {}, true, c.content_type);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8") << c.name;

        const test::Reply foreign =
            post(c.body, {{"Origin", "https://example.com"}}, false, c.content_type);
        EXPECT_EQ(foreign.status, 403) << c.name;
        EXPECT_EQ(foreign.body, kOriginRefusal) << c.name;
        EXPECT_EQ(post(c.body, {}, false, c.content_type).status, 401) << c.name;
    }
}

TEST_F(McpTransport, ToolsListIsTheCatalogueWithSortedKeys) {
    const test::Reply reply = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    const std::string string_type = R"({"type":"string"})";
    std::string speak_properties;
    for (const char* key :
         {"locale", "model_id", "preset_id", "profile_id", "provider_id", "text", "voice_id"}) {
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
