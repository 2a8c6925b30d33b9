// POST /v1/transcribe over a real server: multipart bodies made by the program's own form
// writer or by hand, WAV files from espeak-ng and sox or built byte by byte, and a real
// transcription manager whose engine is scripted and counts the samples it is given.
#include "http_api/transcribe_upload_route.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "audio_toolkit/wav_builder.h"
#include "audio_toolkit/wav_samples.h"
#include "platform/http/multipart_form.h"
#include "platform/tasks/task_runtime.h"
#include "route_fakes.h"
#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/paced_client.h"
#include "support/speech_fixture.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using audio_toolkit::audio_test::WavBuilder;

// Has to match the boundary in upload's default content type, which is built from it, and the one
// written out by hand in the quoted-boundary case.
constexpr std::string_view kBoundary = "XyZzY";
// The plain-text refusal for a content type without a usable boundary. It is the one 400 below
// whose body is not JSON.
constexpr std::string_view kBoundaryText = "Invalid `boundary` for `multipart/form-data` request";

// Copies the bytes with their explicit length, since WAV data may contain zeros.
std::string wav_text(const WavBuilder& wav) {
    const auto bytes = wav.bytes();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Parts in order as (name, bytes); a name of "" gives a part without a name.
std::string form(const std::vector<std::pair<std::string, std::string>>& parts) {
    // Text before the first delimiter is allowed in multipart, so every form built here also
    // checks that the route skips it.
    std::string body = "preamble to skip\r\n";
    for (const auto& [name, bytes] : parts) {
        body += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data";
        if (!name.empty()) {
            body += "; name=\"" + name + "\"";
        }
        body += "; filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n" + bytes + "\r\n";
    }
    // The closing delimiter has two more dashes, which tell the reader that no further part
    // follows.
    return body + "--" + std::string(kBoundary) + "--\r\n";
}

// The order of the fields matters: settings is made from api and engine, and source from engine's
// manager, so those two have to be declared first. The constructor then selects a model, scripts
// the engine's answer and serves the route.
struct UploadTranscribeRoute : ::testing::Test {
    UploadTranscribeRoute() {
        settings->update_settings(
            [](auto& s) { settings::field::selected_model(s) = "whisper-small"; });
        // The engine gives times in seconds and the route replies in milliseconds: 0.5 becomes 500
        // and 1.25 becomes 1250.
        engine.loader->engines->set({.text = "hello world",
                                     .segments = std::vector<stt::engines::TranscriptionSegment>{
                                         {0.0f, 0.5f, "hello"}, {0.5f, 1.25f, "world"}}});
        serve();
    }

    // Called again within a test, it replaces the served state. With false the route finds no
    // transcription manager, while the settings stay as they were.
    void serve(bool with_manager = true) {
        api.serve_with(RouteState(
            api.loopback, settings, {},
            {.file_transcription = with_manager ? source : nullptr, .runtime = runtime}));
    }

    // A test can leave out the token or give another content type; the default carries the
    // boundary that form() uses.
    test::Reply upload(const std::string& body, bool token = true,
                       std::string content_type = "multipart/form-data; boundary=" +
                                                  std::string(kBoundary)) {
        std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Type", std::move(content_type)}};
        if (token) {
            headers.emplace_back("x-wim-dax-api-token", api.token());
        }
        return test::send("POST", api.url("/v1/transcribe"), std::move(headers), body);
    }

    // The samples of the engine's latest run. It needs at least one run before it, since back() on
    // an empty list is undefined.
    std::size_t samples_heard() { return engine.loader->engines->recorded().back().samples; }

    stt::testing::ManagerHarness engine;
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(engine.home.root());
    std::shared_ptr<test::HarnessSource> source = std::make_shared<test::HarnessSource>(
        std::make_shared<stt::TranscriptionManager>(engine.manager()));
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
};

TEST_F(UploadTranscribeRoute, TheClientsFormReachesTheManagerAs16kHzMono) {
    const struct {
        const char* name;
        wim_dax::test::SpeechOptions options;
        double ratio;
    } cases[] = {
        {"48 kHz stereo", {.sample_rate = 48000, .channels = 2}, 1.0 / 3.0},
        {"16 kHz mono", {}, 1.0},
    };
    for (const auto& c : cases) {
        const fs::path clip = wim_dax::test::speech_file("Upload this clip please.", c.options);
        // Stereo is already folded to one channel here, so this counts frames at the file's own
        // rate.
        const auto frames = audio_toolkit::read_wav_file_samples(clip)->samples.size();
        // This local hides the helper of the same name: the body comes from the program's own form
        // writer, together with the content type that carries its boundary.
        auto form = http::multipart_form(
            {}, {"file", "audio.wav", "audio/wav", wim_dax::test::read_file(clip)});
        const auto reply = upload(form.body, true, form.content_type);
        ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body;
        EXPECT_EQ(reply.content_type, "application/json") << c.name;
        EXPECT_EQ(reply.body,
                  R"({"text":"hello world","segments":[{"start_ms":0,"end_ms":500,"text":"hello"},)"
                  R"({"start_ms":500,"end_ms":1250,"text":"world"}]})")
            << c.name;
        // Resampling to 16 kHz keeps one sample in three from 48 kHz, so 48000 frames arrive as
        // 16000. A route that forgot to fold the stereo would pass on twice as many.
        EXPECT_EQ(samples_heard(),
                  static_cast<std::size_t>(std::llround(static_cast<double>(frames) * c.ratio)))
            << c.name;
    }
    // An engine that reports an empty list of segments gives "segments":[] rather than null or a
    // missing key.
    engine.loader->engines->set(
        {.text = "no times", .segments = std::vector<stt::engines::TranscriptionSegment>{}});
    const auto reply = upload(form({{"file", wav_text(WavBuilder{}.pcm16({1, 2, 3}))}}));
    EXPECT_EQ(reply.body, R"({"text":"no times","segments":[]})");
}

TEST_F(UploadTranscribeRoute, MultipartRefusalsAndThePartThatIsRead) {
    const std::string kHelloWorld =
        R"({"text":"hello world","segments":[{"start_ms":0,"end_ms":500,"text":"hello"},)"
        R"({"start_ms":500,"end_ms":1250,"text":"world"}]})";
    // A well-formed WAV file without a single sample, which is refused even though its header can
    // be read.
    const std::string empty_wav = wav_text(WavBuilder{});
    const std::string short_wav = wav_text(WavBuilder{}.pcm16({5, 6}));
    const std::string whole = form({{"file", short_wav}});
    // An empty content_type stands for upload's default. Cutting 20 bytes takes the 13 bytes after
    // the file and 7 of the file itself, so the error names the file field. Cutting the audio form
    // at 60 ends inside that part's own headers, so the error is the general one. Field names are
    // matched exactly: "File" is not "file".
    const struct {
        const char* name;
        std::string body;
        std::string content_type;
        bool token;
        int status;
        std::string reply;
    } cases[] = {
        {"JSON", R"({"file":"x"})", "application/json", true, 400, std::string(kBoundaryText)},
        {"no boundary", whole, "multipart/form-data", true, 400, std::string(kBoundaryText)},
        {"empty boundary", whole, "multipart/form-data; boundary=", true, 400,
         std::string(kBoundaryText)},
        {"no token", whole, "", false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"only an audio part", form({{"audio", short_wav}}), "", true, 400,
         R"({"error":"missing 'file' multipart field"})"},
        {"a File part and one without a name", form({{"File", short_wav}, {"", short_wav}}), "",
         true, 400, R"({"error":"missing 'file' multipart field"})"},
        {"no delimiter at all", "just bytes", "", true, 400,
         R"({"error":"invalid multipart upload: Error parsing `multipart/form-data` request"})"},
        {"cut inside the file part", whole.substr(0, whole.size() - 20), "", true, 400,
         R"({"error":"failed to read file field: Error parsing `multipart/form-data` request"})"},
        {"cut inside another part", form({{"audio", short_wav}}).substr(0, 60), "", true, 400,
         R"({"error":"invalid multipart upload: Error parsing `multipart/form-data` request"})"},
        {"nothing after the file part is read",
         form({{"note", "x"}, {"file", short_wav}}) + "--" + std::string(kBoundary) + "broken", "",
         true, 200, kHelloWorld},
        {"a WAV of no samples", form({{"file", empty_wav}}), "", true, 400,
         R"({"error":"could not decode WAV upload: Audio file did not contain usable samples."})"},
        {"quoted boundary, upper-case type", whole, "Multipart/Form-Data; boundary=\"XyZzY\"", true,
         200, kHelloWorld},
    };
    for (const auto& c : cases) {
        // Passing the empty string on would send an empty content type, so the default argument
        // has to be used instead.
        const auto reply = c.content_type.empty() ? upload(c.body, c.token)
                                                  : upload(c.body, c.token, c.content_type);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
        if (c.status == 400 && c.reply == kBoundaryText) {
            EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8") << c.name;
        }
    }
    // The second "file" part could not be decoded, so a 200 reply with the usual text shows that
    // the first one was used.
    const auto second_part =
        upload(form({{"file", short_wav}, {"file", "ID3\x04 not a wave file"}}));
    EXPECT_EQ(second_part.body, kHelloWorld) << "the second part is never read";
}

// Declared past the limit: refused from the headers, before a byte of the form is read.
TEST_F(UploadTranscribeRoute, ADeclaredBodyPastTheLimitIsRefusedAtOnce) {
    // The declared length is one byte past the limit of 134217728, while only the opening
    // delimiter is really sent.
    const std::string request =
        "POST /v1/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
        "boundary=" +
        std::string(kBoundary) + "\r\nx-wim-dax-api-token: " + api.token() +
        "\r\nContent-Length: 134217729\r\n\r\n--" + std::string(kBoundary) + "\r\n";
    const auto started = std::chrono::steady_clock::now();
    const auto answer = test::raw_exchange(api.port, request);
    // A route that waited for the rest of the body would not answer in this time, since the rest
    // never comes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(test::raw_status(answer), 413) << answer;
    EXPECT_EQ(
        test::raw_body(answer),
        R"({"error":"The request body is larger than the 134217728 bytes this route accepts."})");
}

// Chunked, the length shows only as the body arrives: the same refusal once it runs past the
// limit, not a form cut short.
TEST_F(UploadTranscribeRoute, AChunkedBodyPastTheLimitIsRefusedAsADeclaredOneIs) {
    // One byte past the limit. It is the same number as the chunk size 8000001 in the head, which
    // is written in hexadecimal.
    constexpr std::size_t kPastTheLimit = 134217729;
    const std::string opening = "--" + std::string(kBoundary) + "\r\n";
    wim_dax::test::PacedClient client(
        api.port, {.head = "POST /v1/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                           "multipart/form-data; boundary=" +
                           std::string(kBoundary) + "\r\nx-wim-dax-api-token: " + api.token() +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n8000001\r\n" + opening,
                   .filler = kPastTheLimit - opening.size(),
                   .chunk = 1 << 20});
    // Long enough for the whole 128 MiB to be sent, as the refusal can come only near the end of
    // it.
    ASSERT_TRUE(client.heard_within(std::chrono::seconds(60)));
    EXPECT_TRUE(wim_dax::test::eventually([&] { return client.closed(); }))
        << "closed after its whole answer";
    // Looked at only after the connection has closed, so the answer is complete.
    EXPECT_EQ(test::raw_status(client.answer()), 413) << client.answer();
    EXPECT_EQ(
        test::raw_body(client.answer()),
        R"({"error":"The request body is larger than the 134217728 bytes this route accepts."})");
}

TEST_F(UploadTranscribeRoute, DecodingComesBeforeTheManagerAndTheModel) {
    const std::string frameless = form({{"file", wav_text(WavBuilder{})}});
    const std::string short_wav = form({{"file", wav_text(WavBuilder{}.pcm16({5, 6}))}});
    const std::string mp3 = form({{"file", "ID3\x04\x00\x00\x00\x00\x00\x21 frames"}});
    // With the manager missing, a good WAV gets 503 while the two bad ones still get 400. That
    // difference shows that the upload is decoded before the manager is looked for.
    serve(false);
    auto reply = upload(short_wav);
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"TranscriptionManager not ready"})");
    reply = upload(frameless);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(
        reply.body,
        R"({"error":"could not decode WAV upload: Audio file did not contain usable samples."})");
    reply = upload(mp3);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(
        reply.body,
        R"({"error":"could not decode WAV upload: WavReader: Ill-formed WAVE file: no RIFF tag found"})");

    // The manager is back and the WAV is sound, so what is left to fail is the choice of a model.
    // That is a 500, since the upload is not to blame.
    serve();
    settings->update_settings([](auto& s) { settings::field::selected_model(s) = ""; });
    reply = upload(form({{"file", wav_text(WavBuilder{}.pcm16({1, 2, 3}))}}));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"No transcription model is selected."})");
}

// The upload's decoder: every header it refuses, through the route, and the values it makes.
struct WavUploadDecoding : UploadTranscribeRoute {};

TEST_F(WavUploadDecoding, HeadersRefusedAndSamplesNormalised) {
    // Sets only the header fields; each case adds its data afterwards, so header and data can be
    // made to disagree.
    const auto with = [](std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
        WavBuilder b;
        b.tag = tag;
        b.channels = channels;
        b.bits = bits;
        return b;
    };
    // The sample is there so that the missing rate is the reason for the refusal, not an empty
    // file.
    WavBuilder no_rate = WavBuilder{}.pcm16({1});
    no_rate.rate = 0;
    // 400 KB at 1 Hz would be 3.2 billion samples at 16 kHz.
    WavBuilder one_hertz;
    one_hertz.rate = 1;
    // The sum is 400,000 bytes / 2 = 200,000 samples, each lasting a second, times 16,000. The
    // rate therefore has to be refused before anything is resampled.
    one_hertz.data.assign(400'000, 0x10);
    // 32 valid bits in a five-byte container pass the header checks but cannot be read.
    WavBuilder five_bytes = with(0xFFFE, 1, 40);
    five_bytes.valid_bits = 32;
    five_bytes.pcm({1}, 5);
    WavBuilder float64_extensible = with(0xFFFE, 1, 64);
    // Marks the samples as float through the extensible header instead of the format tag. This
    // path ends in the program's own message, while the plain 64-bit float file is refused by the
    // WAV reader.
    float64_extensible.sub_format = 3;
    float64_extensible.pcm({0}, 8);
    // The MP3 row gives its length, 14, because the literal contains zero bytes and would
    // otherwise end at the first of them.
    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } refused[] = {
        {"9 channels", wav_text(with(1, 9, 16).pcm16({1})),
         "WAV data has 9 channels; the supported maximum is 8"},
        {"0 Hz", wav_text(no_rate), "WAV data has no sample rate"},
        {"1 Hz", wav_text(one_hertz),
         "WAV data sample rate 1 Hz is below the supported minimum of 4000 Hz"},
        {"64-bit float", wav_text(with(3, 1, 64).pcm({0}, 8)),
         "WavReader: Ill-formed WAVE file: bits per sample is not 32"},
        {"64-bit float, extensible", wav_text(float64_extensible),
         "WAV data uses 64-bit float samples; only 32-bit float WAV is supported"},
        {"an MP3's bytes", std::string("ID3\x04\x00\x00\x00\x00\x00\x21\xFF\xFB\x90\x64", 14),
         "WavReader: Ill-formed WAVE file: no RIFF tag found"},
        {"an empty part", "", "WavReader: Failed to read enough bytes."},
        {"format tag 2", wav_text(with(2, 1, 4)),
         "WavReader: The wave format of the file is not supported."},
        {"a 5-byte container", wav_text(five_bytes),
         "Failed reading WAV int samples: The sample has more bits than the destination type."},
    };
    for (const auto& c : refused) {
        const auto reply = upload(form({{"file", c.bytes}}));
        EXPECT_EQ(reply.status, 400) << c.name;
        // The expected body is built with dump(), so that it is escaped and spaced like compact
        // JSON. Every message has the same prefix in front of the decoder's own words.
        EXPECT_EQ(reply.body,
                  nlohmann::json({{"error", "could not decode WAV upload: " + c.error}}).dump())
            << c.name;
    }

    // 8-bit samples are unsigned around 128, so 0 gives (0 - 128) / 128 = -1 and 255 gives 127 /
    // 128. 24-bit ones are divided by 8388608, and -1 has to stay negative. Stereo is averaged:
    // 1.5 and 1.0 make 1.25, which is clamped to 1, and -0.25 and 0.75 make 0.25.
    const struct {
        const char* name;
        WavBuilder wav;
        std::vector<float> samples;
    } decoded[] = {
        {"8-bit 0, 128, 255", with(1, 1, 8).pcm_bytes({0, 128, 255}), {-1.0f, 0.0f, 127.0f / 128}},
        {"24-bit sign extension",
         with(1, 1, 24).pcm({-1, 0x7FFFFF, -0x800000}, 3),
         {-1.0f / 8388608, 8388607.0f / 8388608, -1.0f}},
        {"stereo folded and clamped",
         with(3, 2, 32).float32({1.5f, 1.0f, -0.25f, 0.75f}),
         {1.0f, 0.25f}},
    };
    for (const auto& c : decoded) {
        const auto bytes = c.wav.bytes();
        // The decoder is called directly because the engine records only how many samples it got,
        // not their values.
        const auto read = audio_toolkit::read_wav_bytes_samples(bytes);
        ASSERT_TRUE(read) << c.name << ": " << read.error();
        // Exact comparison of floats works here because the divisors are powers of two, so these
        // quotients have no rounding error.
        EXPECT_EQ(read->samples, c.samples) << c.name;
        const auto reply = upload(form({{"file", wav_text(c.wav)}}));
        EXPECT_EQ(reply.status, 200) << c.name << ": " << reply.body;
        // The engine hears as many samples as were decoded, so the route neither drops nor adds
        // any on the way.
        EXPECT_EQ(samples_heard(), c.samples.size()) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::http_api
