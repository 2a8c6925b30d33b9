// The mlx-audio client against a scripted server on 127.0.0.1: the raw PCM request, the WAV
// upload where that route is missing, the answer shapes, and the restart after a dead server.
#include <httplib.h>

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "stt/servers/mlx_audio_client.h"
#include "stt/servers/server_fixture.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::stt::servers {
namespace {

using namespace testing;
using test::FakeHttpServer;
using test::ScriptedResponse;

std::vector<float> floats_of(const std::string& bytes) {
    // Four bytes per sample; the division drops an incomplete last one. Copying instead of casting
    // the pointer avoids reading floats from unaligned storage.
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

std::string query(const test::ReceivedRequest& request, const std::string& name) {
    const auto found = request.query.find(name);
    // The marker tells a parameter that was not sent from one sent empty.
    return found == request.query.end() ? std::string("<none>") : found->second;
}

TEST(MlxAudio, RawPcmCarriesTheSamplesUnchangedWithModelAndRate) {
    FakeHttpServer server;
    server.on("POST", "/v1/audio/transcriptions/pcm", ScriptedResponse{.body = R"({"text":"hi"})"});
    const std::vector<float> samples{0.25f, -1.5f, 2.0f, 0.0f};

    // The trailing slashes must not show up in the path, and the slash and the blank in the model
    // name must survive the query encoding.
    auto body = mlx_audio_transcribe_request(server.base_url() + "//", "org/model one", samples);

    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, R"({"text":"hi"})");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/audio/transcriptions/pcm") << "one slash before the path";
    EXPECT_EQ(query(requests[0], "model"), "org/model one");
    EXPECT_EQ(query(requests[0], "sample_rate"), "16000");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(floats_of(requests[0].body), samples) << "values beyond [-1, 1] are sent as they are";
}

TEST(MlxAudio, MissingPcmRouteFallsBackToOneWavUpload) {
    // Either status means that the server does not know the raw route, so the same audio goes out
    // again as a file. Other failures do not, as the 500 in the next test shows.
    for (const int status : {404, 405}) {
        SCOPED_TRACE(status);
        FakeHttpServer server;
        server.on("POST", "/v1/audio/transcriptions/pcm", ScriptedResponse{.status = status});
        server.on("POST", "/v1/audio/transcriptions", ScriptedResponse{.body = R"({"text":"up"})"});

        auto body =
            mlx_audio_transcribe_request(server.base_url(), "repo/x", {{0.5f, 3.0f, -3.0f}});

        ASSERT_TRUE(body) << body.error();
        EXPECT_EQ(*body, R"({"text":"up"})");
        const auto uploads = server.requests("POST", "/v1/audio/transcriptions");
        ASSERT_EQ(uploads.size(), 1u);
        ASSERT_EQ(uploads[0].files.size(), 2u);
        EXPECT_EQ(uploads[0].files[0].field, "model") << "the model goes first";
        std::string wav;
        for (const auto& part : uploads[0].files) {
            if (part.field == "model") {
                EXPECT_EQ(part.content, "repo/x");
            } else {
                EXPECT_EQ(part.field, "file");
                EXPECT_EQ(part.file_name, "wim-dax.wav");
                EXPECT_EQ(part.content_type, "audio/wav");
                wav = part.content;
            }
        }
        // A 44-byte header and three samples of two bytes each.
        ASSERT_EQ(wav.size(), 44u + 6u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        std::int16_t pcm[3];
        std::memcpy(pcm, wav.data() + 44, 6);
        // 0.5 * 32767 is 16383.5, which becomes 16384. The other two samples are limited to 1 and
        // -1 first, so the lowest value is -32767 and not -32768.
        EXPECT_EQ(pcm[0], 16384) << "0.5 * 32767 rounds half away from zero";
        EXPECT_EQ(pcm[1], 32767) << "clipped";
        EXPECT_EQ(pcm[2], -32767) << "clipped";
    }
}

TEST(MlxAudio, ServerErrorOnPcmNeitherUploadsNorRestarts) {
    FakeHttpServer server;
    server.on("POST", "/v1/audio/transcriptions/pcm", ScriptedResponse{.status = 500});
    FakeSidecar sidecar;

    // The sidecar is passed in, so a restart would be possible. An answer with an error status
    // still comes from a living server and must not cause one.
    auto text = mlx_audio_transcribe_with_recovery(server.base_url(), "m", {{0.1f}}, &sidecar);

    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().starts_with(
        "mlx-audio raw PCM transcription request failed: HTTP 500 Internal Server Error"))
        << text.error();
    EXPECT_TRUE(server.requests("POST", "/v1/audio/transcriptions").empty());
    EXPECT_EQ(sidecar.starts, 0);
}

TEST(MlxAudio, BodyShapes) {
    struct Case {
        std::string body;
        std::string text;
    };
    // A body is one JSON object or one value per line. Text pieces are joined as they are, so "one
    // " and "two" give "one two", and blank lines are skipped. A non-empty "accumulated" replaces
    // the pieces before and after it, while an empty one is ignored, which leaves "a" and the bare
    // string "b" as "ab". Objects without text and arrays add nothing, and an empty body is an
    // empty transcript.
    const Case cases[] = {
        {R"({"text":"  kept as sent","_wim_dax_timing_ms":{"total":3}})", "  kept as sent"},
        {"{\"text\":\"one \"}\r\n\n{\"text\":\"two\"}\n", "one two"},
        {"{\"text\":\"a\"}\n{\"accumulated\":\"whole\"}\n{\"text\":\"b\"}", "whole"},
        {"{\"text\":\"a\"}\n{\"accumulated\":\"\"}\n\"b\"", "ab"},
        {"{\"other\":1}\n[1]\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto text = parse_mlx_audio_body(c.body, "m");
        ASSERT_TRUE(text) << c.body << ": " << text.error();
        EXPECT_EQ(*text, c.text) << c.body;
    }
    // A valid object without text that spans several lines. Read line by line, its first line is a
    // lone "{", which is no JSON value, so the result is an error and not an empty transcript.
    auto broken = parse_mlx_audio_body("{\n  \"other\": 1\n}", "m");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Failed to decode mlx-audio NDJSON response line: "))
        << broken.error();
}

TEST(MlxAudio, DeadServerIsRestartedOnceThenTheModelLoadedAndTheRequestRetried) {
    for (const auto backend : {SpeechBackend::MlxAudio, SpeechBackend::SpeechRuntime}) {
        // Nothing listens on this port until on_start binds it, so the first request finds no
        // server.
        const std::uint16_t port = free_port();
        const std::string base_url = fmt::format("http://127.0.0.1:{}", port);
        httplib::Server restarted;
        std::vector<std::string> seen;
        std::mutex seen_mutex;
        // Takes every POST, so that seen holds the exact order of the calls after the restart.
        restarted.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
            // The handler runs on the server's own threads, not on the test's.
            std::lock_guard lock(seen_mutex);
            seen.push_back(request.path);
            response.set_content(R"({"text":"after restart"})", "application/json");
        });
        std::thread serving;
        FakeSidecar sidecar;
        sidecar.backend = backend;
        // Binds before it returns, so the port is already held when the client goes on to its next
        // request; only the accept loop moves to the thread.
        sidecar.on_start = [&]() -> std::expected<void, std::string> {
            if (!restarted.bind_to_port("127.0.0.1", port)) {
                return std::unexpected(std::string("port taken"));
            }
            serving = std::thread([&] { restarted.listen_after_bind(); });
            return {};
        };

        auto text = mlx_audio_transcribe_with_recovery(base_url, "repo/m", {{0.1f}}, &sidecar);

        // Stopped and joined before the first ASSERT. A failing ASSERT returns from the test, and
        // destroying a thread that is still joinable would end the whole process.
        restarted.stop();
        // The thread exists only if on_start was called and could bind.
        if (serving.joinable()) {
            serving.join();
        }
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, "after restart");
        // The port freed is the fixed one of the backend, not the free port in base_url.
        EXPECT_EQ(sidecar.freed, std::vector<std::uint16_t>{backend == SpeechBackend::MlxAudio
                                                                ? kMlxAudioPort
                                                                : kSpeechRuntimePort});
        EXPECT_EQ(sidecar.starts, 1);
        // The first attempt reached no server and so is missing here. The restarted one starts
        // with no model, hence the load before the single retry.
        EXPECT_EQ(seen, (std::vector<std::string>{"/v1/models", "/v1/audio/transcriptions/pcm"}));
    }
}

TEST(MlxAudio, DeadServerWithoutSupervisorGivesTheFirstError) {
    const std::string base_url = fmt::format("http://127.0.0.1:{}", free_port());
    // Without a supervisor there is nothing to restart, so the connection error itself comes back.
    auto text = mlx_audio_transcribe_with_recovery(base_url, "m", {{0.1f}}, nullptr);
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().starts_with(
        "mlx-audio raw PCM transcription request failed: error sending request"))
        << text.error();
}

TEST(MlxAudio, BodyOverTenMebibytesIsAReadFailure) {
    FakeHttpServer server;
    // One byte above the limit, the smallest body that must be refused.
    server.on("POST", "/v1/audio/transcriptions/pcm",
              ScriptedResponse{.shared_body =
                                   std::make_shared<const std::string>(kMlxAudioMaxBody + 1, ' ')});
    auto body = mlx_audio_transcribe_request(server.base_url(), "m", {{0.1f}});
    ASSERT_FALSE(body);
    EXPECT_TRUE(body.error().starts_with("Failed to read mlx-audio response: ")) << body.error();
}

TEST(MlxAudio, PreloadAndUnloadOfAModel) {
    FakeHttpServer server;
    server.on("POST", "/v1/models", ScriptedResponse{.body = "{}"});
    // Answers are given in order: the first unload meets 404, the second 503.
    server.on("DELETE", "/v1/models",
              std::vector<ScriptedResponse>{{.status = 404}, {.status = 503}});
    test::LogCapture logs;

    EXPECT_TRUE(preload_mlx_audio_model(server.base_url(), "repo/m"));
    EXPECT_EQ(query(server.requests("POST", "/v1/models").at(0), "model_name"), "repo/m");
    // Counted after the preload, so the comparison below covers the unload alone.
    const auto logged = logs.records().size();
    EXPECT_TRUE(unload_mlx_audio_model(server.base_url(), "repo/m")) << "404: it was not loaded";
    EXPECT_EQ(logs.records().size(), logged) << "a missing model logs nothing";
    auto failed = unload_mlx_audio_model(server.base_url(), "repo/m");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with(
        "mlx-audio model unload failed for 'repo/m': HTTP 503 Service Unavailable"))
        << failed.error();
}

}  // namespace
}  // namespace wim_dax::stt::servers
