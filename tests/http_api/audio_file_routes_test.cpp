// The audio file routes over a real server: the transcription behind a stand-in that records
// the path it is given, the clean and enhance jobs for real on WAV files made by espeak-ng.
#include "http_api/audio_file_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "audio_toolkit/wav_samples.h"
#include "http_api/audio_file_transcriber.h"
#include "platform/tasks/task_runtime.h"
#include "support/fake_http_server.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Takes the place of the real transcription behind the interface the routes call. The mutex covers
// the recorded paths alone; `answer` has no lock, so a test may assign it only while no request is
// running.
class RecordingTranscriber final : public AudioFileTranscriber {
public:
    std::expected<history::TranscriptionFileResult, AudioFileFailure> transcribe_file(
        const file_access::FileSource& input) override {
        std::lock_guard lock(mutex_);
        // The path is noted before the answer is given, so a call that is told to fail still shows
        // up in paths().
        paths_.push_back(input.path());
        return answer;
    }
    // Hands back a copy made under the lock, so the caller can compare it at leisure while later
    // calls append to the original.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }

    // Only the text is set. The fields left at their defaults are what the first test sees as
    // empty `segments` and `speaker_segments` arrays and a null `emotion`.
    std::expected<history::TranscriptionFileResult, AudioFileFailure> answer =
        history::TranscriptionFileResult{.text = "hello"};

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

struct AudioFileRoutes : ::testing::Test {
    // The constructor body runs after the default initializers of all members, so serve() can use
    // `api`, `runtime` and `transcriber` although they are declared further down.
    AudioFileRoutes() { serve(); }

    // May be called again within a test to swap the routes, as the refusal test does. With false
    // the route state gets a null transcriber but keeps the runtime, which is how the "not ready"
    // answer is reached.
    void serve(bool with_transcriber = true) {
        api.serve_with(RouteState(
            api.loopback, {}, {},
            {.audio_files = with_transcriber ? transcriber : nullptr, .runtime = runtime}));
    }

    // Sends a JSON value as the body. Tests that need raw text or a request without a token go
    // through test::send instead.
    test::Reply post(std::string_view path, const Json& body) {
        return api.call("POST", path, body.dump());
    }

    // The jobs write their result beside the input when no output path is given, so they get a
    // copy inside the temporary home and their output lands there too. Overwriting is allowed
    // because copy_file would otherwise throw on a name already in use.
    fs::path speech_copy(const std::string& name) {
        const fs::path target = home.root() / name;
        fs::copy_file(wim_dax::test::speech_file("Clean this file please."), target,
                      fs::copy_options::overwrite_existing);
        return target;
    }

    // Must stay above `x_wav`: members are initialized in the order of declaration, and the
    // initializer of `x_wav` already writes into this directory.
    wim_dax::test::TempHome home;
    // A file the transcription routes admit; the stand-in never reads it.
    const std::string x_wav = [this] {
        const fs::path file = home.root() / "x.wav";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so the four bytes are on disk before any request names the file.
        std::ofstream(file) << "RIFF";
        return file.string();
    }();
    test::ApiTestServer api;
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    std::shared_ptr<RecordingTranscriber> transcriber = std::make_shared<RecordingTranscriber>();
};

TEST_F(AudioFileRoutes, TranscribeFileTrimsThePathAndIgnoresTheOutputPath) {
    // The padding mixes an ASCII space, the ideographic space U+3000 and a newline, so trimming
    // that knows ASCII whitespace alone would leave U+3000 in the path and fail here.
    const auto plain = post("/v1/audio/transcribe-file", {{"path", " \u3000" + x_wav + " \n"}});
    EXPECT_EQ(plain.status, 200) << plain.body;
    EXPECT_EQ(plain.body, R"({"text":"hello","segments":[],"speaker_segments":[],"emotion":null})");
    const auto with_output =
        post("/v1/audio/transcribe-file", {{"path", x_wav}, {"output_path", "/y.wav"}});
    EXPECT_EQ(with_output.body, plain.body);
    // The array form fills the fields by position. A single element is the path, and the output
    // path after it may be left out.
    const auto by_position = post("/v1/audio/transcribe-file", Json::array({x_wav}));
    EXPECT_EQ(by_position.body, plain.body);
    // Three posts leave three identical entries: the padded path arrived trimmed, and neither the
    // output path nor the array form changed what was passed on.
    EXPECT_EQ(transcriber->paths(), (std::vector<std::string>{x_wav, x_wav, x_wav}));

    // Only an audio file of the caller's reaches the transcription.
    for (const char* path : {"/proc/self/environ", "/dev/zero", "relative/x.wav"}) {
        // One path under /proc, one device and one relative path. The count below stays at three,
        // so these were turned away before the transcriber was called, not by it.
        EXPECT_EQ(post("/v1/audio/transcribe-file", {{"path", path}}).status, 400) << path;
    }
    EXPECT_EQ(transcriber->paths().size(), 3u);
}

// Compares the raw text and not parsed JSON, because the order of the keys is part of what is
// checked: a segment is filled here with its text first, yet is written with `start_ms` first. The
// second speaker sets neither text nor confidence and must still show both keys, as "" and null.
// The scores 0.5, 0.75 and 0.25 are exact in binary, so they print without stray digits.
TEST_F(AudioFileRoutes, TranscribeFileWritesEveryKeyOfASpeakerResultInOrder) {
    transcriber->answer = history::TranscriptionFileResult{
        .text = "hi there",
        .segments = {{.text = "hi", .start_ms = 0, .end_ms = 400},
                     {.text = "there", .start_ms = 400, .end_ms = 900}},
        .speaker_segments = {{.speaker_id = "SPEAKER_00",
                              .start_ms = 0,
                              .end_ms = 900,
                              .text = "hi there",
                              .confidence = 0.5f},
                             {.speaker_id = "SPEAKER_01", .start_ms = 900, .end_ms = 1000}},
        .emotion = history::EmotionResult{
            .source_model_id = "emo",
            .top_label = "happy",
            .top_score = 0.75f,
            .scores = {{.label = "happy", .score = 0.75f}, {.label = "sad", .score = 0.25f}}}};
    const auto reply = post("/v1/audio/transcribe-file", {{"path", x_wav}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body,
              R"({"text":"hi there","segments":[{"start_ms":0,"end_ms":400,"text":"hi"},)"
              R"({"start_ms":400,"end_ms":900,"text":"there"}],"speaker_segments":[)"
              R"({"speaker_id":"SPEAKER_00","start_ms":0,"end_ms":900,"text":"hi there",)"
              R"("confidence":0.5},{"speaker_id":"SPEAKER_01","start_ms":900,"end_ms":1000,)"
              R"("text":"","confidence":null}],"emotion":{"source_model_id":"emo",)"
              R"("top_label":"happy","top_score":0.75,"scores":[{"label":"happy","score":0.75},)"
              R"({"label":"sad","score":0.25}]}})");
}

TEST_F(AudioFileRoutes, RefusalsComeInTheOrderBodyTokenPathSharedObjectsJob) {
    // The columns count from 1 in the body as sent. In `{}` the missing field is noticed at the
    // closing brace, column 2. In `{"path":"a","path":"b"}` the second key spans columns 13 to 18,
    // so the duplicate is reported at its closing quote. The row without a token has a blank path
    // as well, and its 401 shows that the token is checked before the path.
    const struct {
        const char* name;
        std::string path;
        std::string body;
        bool token;
        int status;
        std::string reply;
    } cases[] = {
        {"no path", "/v1/audio/clean", "{}", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `path` at "
         "line 1 column 2"},
        {"path twice", "/v1/audio/enhance", R"({"path":"a","path":"b"})", true, 422,
         "Failed to deserialize the JSON body into the target type: duplicate field `path` at "
         "line 1 column 18"},
        {"blank path, no token", "/v1/audio/transcribe-file", R"({"path":"  "})", false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"blank path", "/v1/audio/transcribe-file", R"({"path":" \t "})", true, 400,
         R"({"error":"Audio file path is required."})"},
        {"blank clean path", "/v1/audio/clean", R"({"path":""})", true, 400,
         R"({"error":"Audio file path is required."})"},
        {"blank enhance path", "/v1/audio/enhance", R"({"path":"\n","options":null})", true, 400,
         R"({"error":"Audio file path is required."})"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers = {
            {"Content-Type", "application/json"}};
        if (c.token) {
            headers.emplace_back("x-wim-dax-api-token", api.token());
        }
        // Sent directly and not through post(), since a row must be able to leave out the token
        // and to fix the body byte for byte.
        const auto reply = test::send("POST", api.url(c.path), headers, c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.reply) << c.name;
    }
    // Two of the rows went to the transcription route, and neither got as far as the transcriber.
    EXPECT_TRUE(transcriber->paths().empty());

    // From here the path is valid and the transcriber itself fails. Its status is passed through
    // unchanged and its text is wrapped in an `error` object; the 500 below shows that the status
    // is not fixed at 503.
    transcriber->answer = std::unexpected(AudioFileFailure{503, "CorrectionStore not ready."});
    auto reply = post("/v1/audio/transcribe-file", {{"path", x_wav}});
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"CorrectionStore not ready."})");
    transcriber->answer =
        std::unexpected(AudioFileFailure{500,
                                         "Select and download a local transcription model "
                                         "first."});
    reply = post("/v1/audio/transcribe-file", {{"path", x_wav}});
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"Select and download a local transcription model first."})");
    // Serves the routes again without a transcriber. `x_wav` is still an admissible file, so this
    // 503 comes from the route itself and not from the path check.
    serve(false);
    reply = post("/v1/audio/transcribe-file", {{"path", x_wav}});
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, R"({"error":"SidecarManager not ready."})");
}

TEST_F(AudioFileRoutes, CleanTrimsThePathButWritesTheOutputPathAsSent) {
    const fs::path input = speech_copy("talk.wav");
    auto reply = post("/v1/audio/clean", {{"path", "  " + input.string() + " "}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto answer = Json::parse(reply.body);
    // With no output path in the request, the name is derived from the input: `talk.wav` gives
    // `talk-cleaned.wav` in the same directory.
    EXPECT_EQ(answer["output_path"], (home.root() / "talk-cleaned.wav").string());
    const auto written =
        audio_toolkit::read_wav_file_samples(answer["output_path"].get<std::string>());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->sample_rate, 16000u);
    // At 16000 Hz a millisecond holds 16 samples. Dividing by 16.0 keeps the fraction, and llround
    // takes halves away from zero: 24008 samples are 1500.5 ms and must be reported as 1501.
    EXPECT_EQ(answer["duration_ms"], std::llround(written->samples.size() / 16.0));

    const std::string spaced = (home.root() / " spaced out .wav").string();
    // The output path stands before the path here, so the object form is read by key and not by
    // position.
    reply = post("/v1/audio/clean", {{"output_path", spaced}, {"path", input.string()}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["output_path"], spaced);
    EXPECT_TRUE(fs::is_regular_file(spaced));

    // The message quotes the path without its surrounding spaces, so trimming happens before the
    // file is looked up.
    reply = post("/v1/audio/clean", {{"path", " /no/such/file.wav "}});
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"The audio file '/no/such/file.wav' does not exist."})");
}

TEST_F(AudioFileRoutes, EnhanceOptionsAreReadInCamelCaseOnly) {
    const fs::path input = speech_copy("voice.wav");
    // Absent, null and empty options all mean the default of 48000. The snake case row asks for
    // 16000 and still gets 48000, because an unknown key is passed over without an error; the last
    // row shows that the same number under the camel case key takes effect.
    const struct {
        const char* name;
        Json body;
        std::uint32_t rate;
    } cases[] = {
        {"options absent", {{"path", input.string()}}, 48000},
        {"options null", {{"path", input.string()}, {"options", nullptr}}, 48000},
        {"options empty", {{"path", input.string()}, {"options", Json::object()}}, 48000},
        {"snake case ignored",
         {{"path", input.string()}, {"options", {{"output_sample_rate", 16000}}}},
         48000},
        {"camel case",
         {{"path", input.string()}, {"options", {{"outputSampleRate", 16000}}}},
         16000},
    };
    for (const auto& c : cases) {
        const auto reply = post("/v1/audio/enhance", c.body);
        // Stops the test on a refusal, whose body would lack the keys that are read below.
        ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body;
        const auto answer = Json::parse(reply.body);
        std::vector<std::string> keys;
        // ordered_json keeps the keys as they arrived, so this collects them in the order of the
        // reply. The plain json type would sort them and hide a change of order.
        for (const auto& [key, value] : answer.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"output_path", "sample_rate", "duration_ms", "model"}))
            << c.name;
        EXPECT_EQ(answer["sample_rate"], c.rate) << c.name;
        EXPECT_EQ(answer["model"], "rnnoise") << c.name;
        const auto written =
            audio_toolkit::read_wav_file_samples(answer["output_path"].get<std::string>());
        ASSERT_TRUE(written) << c.name << ": " << written.error();
        // The rate is checked in the file as well as in the reply, so an answer that merely
        // repeats the requested rate does not pass.
        EXPECT_EQ(written->sample_rate, c.rate) << c.name;
    }
}

// Tries path texts that an audio tool could take for an option, a list of inputs or a URL, and
// finally a directory. Five paths on two routes make ten requests, and each must get a 400 that
// quotes the path.
TEST_F(AudioFileRoutes, PathsReachTheJobsOnlyAsFiles) {
    wim_dax::test::FakeHttpServer remote;
    const fs::path previous = fs::current_path();
    speech_copy("a.wav");
    speech_copy("b.wav");
    // The relative names inside `concat:a.wav|b.wav` now lead to real files, so the refusal cannot
    // be put down to missing parts. The working directory belongs to the whole process, which is
    // why the old one was saved first.
    fs::current_path(home.root());
    for (const std::string& path : std::vector<std::string>{
             std::string("-i"), std::string("concat:a.wav|b.wav"), remote.base_url() + "/x.wav",
             remote.base_url() + "/x.mp3", home.root().string()}) {
        for (const char* route : {"/v1/audio/clean", "/v1/audio/enhance"}) {
            const auto reply = post(route, {{"path", path}});
            // EXPECT and not ASSERT: a failed ASSERT would return from the test here and leave the
            // later tests in the changed working directory.
            EXPECT_EQ(reply.status, 400) << route << " " << path;
            EXPECT_NE(reply.body.find(path), std::string::npos) << route << ": " << reply.body;
        }
    }
    fs::current_path(previous);
    // A 400 alone could also follow a failed download. The empty request log shows that the URLs
    // were never fetched.
    EXPECT_TRUE(remote.requests().empty());
}

}  // namespace
}  // namespace wim_dax::http_api
