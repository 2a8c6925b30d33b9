// Requests framed so that two readers could take them two ways, and bodies cut short, over a
// real server: a request shows one token or is refused, a length beside chunks is refused, and
// a WAV file cut in half is the caller's fault, answered 400 with the reader's sentence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "audio_toolkit/wav_writer.h"
#include "platform/http/multipart_form.h"
#include "platform/tasks/task_runtime.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using test::raw_body;
using test::raw_exchange;
using test::raw_status;

// The caller writes the framing itself: no Content-Length is added for `body`, so a case can state
// a length that disagrees with its bytes. Each line in `headers` must end in CRLF, because the
// Connection header follows it directly.
std::string request(const std::string& request_line, const std::string& headers,
                    const std::string& body = {}) {
    return request_line + "\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

// Cases are sent as written here and compared by status and whole body. The same header given
// twice is 400 whichever value comes first. The two kinds of token header, given once each, are
// 401 when either is wrong, so a right token does not cover for a wrong one.
TEST(HttpFraming, ARequestShowsOneTokenAndOneFramingOrIsRefused) {
    test::ApiTestServer api;
    const std::string right = api.token();
    // As long as the right token, so the two differ in content and not in length.
    const std::string wrong(right.size(), 'a');
    const std::string json = "Content-Type: application/json\r\n";
    // Nineteen bytes, which is hexadecimal 13: the chunk size in the last case, whose chunked body
    // is well formed while its Content-Length says 5. The case before it is the opposite, a
    // correct length over a body that holds no chunks.
    const std::string patch = R"({"history_limit":7})";
    const struct {
        const char* name;
        std::string request;
        int status;
        std::string body;  // "" when any refusal's sentence will do
    } cases[] = {
        {"two bearers, the wrong one first",
         request("GET /v1/readiness HTTP/1.1",
                 "Authorization: Bearer " + wrong + "\r\nAuthorization: Bearer " + right + "\r\n"),
         400, R"({"error":"The request has more than one Authorization header."})"},
        {"two bearers, the right one first",
         request("GET /v1/readiness HTTP/1.1",
                 "Authorization: Bearer " + right + "\r\nAuthorization: Bearer " + wrong + "\r\n"),
         400, R"({"error":"The request has more than one Authorization header."})"},
        {"two token headers, the wrong one first",
         request("GET /v1/readiness HTTP/1.1",
                 "x-wim-dax-api-token: " + wrong + "\r\nx-wim-dax-api-token: " + right + "\r\n"),
         400, R"({"error":"The request has more than one x-wim-dax-api-token header."})"},
        {"a wrong token header beside a right bearer",
         request("GET /v1/readiness HTTP/1.1",
                 "x-wim-dax-api-token: " + wrong + "\r\nAuthorization: Bearer " + right + "\r\n"),
         401, R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"a right token header beside a wrong bearer",
         request("GET /v1/readiness HTTP/1.1",
                 "x-wim-dax-api-token: " + right + "\r\nAuthorization: Bearer " + wrong + "\r\n"),
         401, R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"two bearers with a body",
         request("POST /v1/settings/patch HTTP/1.1",
                 json + "Authorization: Bearer " + wrong + "\r\nAuthorization: Bearer " + right +
                     "\r\nContent-Length: " + std::to_string(patch.size()) + "\r\n",
                 patch),
         400, R"({"error":"The request has more than one Authorization header."})"},
        {"chunks and a length, read by the length",
         request("POST /v1/settings/patch HTTP/1.1",
                 json + "x-wim-dax-api-token: " + right +
                     "\r\nTransfer-Encoding: chunked\r\nContent-Length: " +
                     std::to_string(patch.size()) + "\r\n",
                 patch),
         400,
         R"({"error":"The request has both a Transfer-Encoding and a Content-Length header."})"},
        {"chunks and a length, read by the chunks",
         request("POST /v1/settings/patch HTTP/1.1",
                 json + "x-wim-dax-api-token: " + right +
                     "\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n",
                 "13\r\n" + patch + "\r\n0\r\n\r\n"),
         400,
         R"({"error":"The request has both a Transfer-Encoding and a Content-Length header."})"},
    };
    for (const auto& c : cases) {
        const std::string answer = raw_exchange(api.port, c.request);
        EXPECT_EQ(raw_status(answer), c.status) << c.name << ": " << answer;
        EXPECT_EQ(raw_body(answer), c.body) << c.name;
    }
    // The same server still accepts the token, so the refusals above came from the extra headers
    // and not from a token it does not know.
    EXPECT_EQ(api.call("GET", "/v1/readiness").status, 200) << "one right token is let through";
}

// The samples of a short tone, whole and cut in the middle of its data.
struct CutWav {
    std::string whole;
    std::string half;
};

// One second at 16 kHz. The sign flips every 20 samples, so a period is 40 samples and the tone is
// a 400 Hz square wave.
CutWav cut_wav() {
    std::vector<float> samples(16000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = (i / 20) % 2 == 0 ? 0.25F : -0.25F;
    }
    CutWav wav{.whole = audio_toolkit::pcm16_mono_wav_bytes(samples, 16000)};
    // Only the tail goes, so the header still claims all 32,000 data bytes. With a 44-byte header
    // the file has 32,044 bytes and the cut keeps 16,023, which leaves 15,979 data bytes, an odd
    // count for two-byte samples.
    wav.half = wav.whole.substr(0, wav.whole.size() / 2 + 1);  // an odd cut: half a sample too
    return wav;
}

TEST(HttpFraming, AWavCutInHalfIsTheCallersFaultWithASentence) {
    wim_dax::test::TempHome home;
    test::ApiTestServer api;
    // The state gets a task runtime but no transcription source, so the upload has to be refused
    // for its bytes even though nothing could transcribe it.
    api.serve_with(
        RouteState(api.loopback, {}, {}, {.runtime = std::make_shared<tasks::TaskRuntime>()}));
    const CutWav wav = cut_wav();
    const fs::path half_file = home.root() / "half.wav";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server is asked to read it.
    std::ofstream(half_file, std::ios::binary) << wav.half;
    const auto upload = http::multipart_form({}, {"file", "half.wav", "audio/wav", wav.half});
    const nlohmann::json by_path = {{"path", half_file.string()}};
    const struct {
        const char* name;
        std::string path;
        std::string content_type;
        std::string body;
    } cases[] = {
        {"uploaded", "/v1/transcribe", upload.content_type, upload.body},
        {"cleaned", "/v1/audio/clean", "application/json", by_path.dump()},
        {"enhanced", "/v1/audio/enhance", "application/json", by_path.dump()},
    };
    for (const auto& c : cases) {
        const auto reply = test::send(
            "POST", api.url(c.path),
            {{"Content-Type", c.content_type}, {"x-wim-dax-api-token", api.token()}}, c.body);
        EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body;
        // Parsing without exceptions turns a reply that is not JSON into a discarded value, which
        // the next check reports together with the case's name.
        const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
        ASSERT_TRUE(answer.is_object() && answer["error"].is_string()) << c.name << reply.body;
        EXPECT_NE(answer["error"].get<std::string>().find("WAV"), std::string::npos)
            << c.name << ": " << reply.body;
    }
}

}  // namespace
}  // namespace wim_dax::http_api
