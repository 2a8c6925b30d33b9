/*
 * Runs the whole regression harness and checks the report, the console text and the requests it
 * sends. A test lays out a manifest, settings and a model in the fixture's folders, calls run(),
 * then reads the outcome through report() and console_. Fake HTTP servers play the remote parts
 * with replies queued before the run, while loader_ stands for the local engines and can be
 * swapped to choose the spoken text. RegressionRunTextSteps adds a ready clip and a chat provider
 * for the steps between transcript and paste. The last test uses the in-process engine loader
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "audio_toolkit/wav_builder.h"
#include "audio_toolkit/wav_reader.h"
#include "harness_fixture.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "stt/in_process/engine_loader.h"
#include "support/fake_http_server.h"
#include "support/speech_fixture.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;
using audio_toolkit::WavReader;
using regression_test::HarnessTest;
using regression_test::manifest_entry;
using ::wim_dax::test::FakeHttpServer;
using ::wim_dax::test::ScriptedResponse;
using ::wim_dax::test::SpeechOptions;

constexpr const char* kUpload = "/v1/audio/transcriptions";
constexpr const char* kChat = "/v1/chat/completions";

// The reader counts samples over all channels, so a stereo file with 96000 samples has 48000
// frames. The file must have at least one channel, or the division fails, and an unreadable file
// ends in value() on an error.
std::uint64_t frames_of(const fs::path& path) {
    const auto reader = WavReader::open_file(path).value();
    return reader.total_samples() / reader.spec().channels;
}

ScriptedResponse text_reply(std::string_view text) {
    return {.body = nlohmann::json{{"text", text}, {"language", "en"}}.dump()};
}

// The brace count matters: nlohmann::json turns a list of string and value pairs into an object,
// and the extra pair of braces after "choices" makes an array around it. The result is {"choices":
// [{"message": {"content": ...}}]}.
ScriptedResponse chat_reply(std::string_view content) {
    return {.body = nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

class RegressionRun : public HarnessTest {
public:
    // Gives the text from the first match of start up to the end of that line, or an empty string
    // when there is no match. If the last line has no newline, the count passed to substr is too
    // large and is cut at the end of the text.
    std::string console_line(std::string_view start) const {
        const std::string text = console_.str();
        const auto at = text.find(start);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    }
};

TEST_F(RegressionRun, MlxAudioRunRecordsEveryEntryAndGoesOnAfterFailures) {
    // The formats differ in rate, channel count, sample width and encoding, yet the uploads
    // checked below must come out alike. Members not named keep the defaults of SpeechOptions.
    const SpeechOptions formats[] = {
        {.sample_rate = 22050},
        {.sample_rate = 48000, .channels = 2},
        {.bits = 24},
        {.sample_rate = 44100, .bits = 32, .encoding = "floating-point"},
    };
    std::vector<fs::path> clips;
    for (const auto& format : formats) {
        clips.push_back(::wim_dax::test::speech_file("hello world", format));
    }
    const std::string no_channels = (data_ / "no-channels.wav").string();
    // The header claims zero channels, so the clip exists and can be opened for reading but has to
    // fail as an entry of its own without stopping the run.
    const auto header = audio_toolkit::audio_test::WavBuilder{.channels = 0}.pcm16({1, 2}).bytes();
    write_text(no_channels,
               std::string(reinterpret_cast<const char*>(header.data()), header.size()));
    // The bad clip sits in the middle, so the indexes drift apart after it: "pcm24" is entry 3 in
    // the report but clip 2 and upload 2.
    write_manifest({
        manifest_entry("mono-22k", clips[0].string(), "Hello world.", 1.5),
        manifest_entry("stereo-48k", clips[1].string(), "hello world", 0.0),
        manifest_entry("no-channels", no_channels, "hello world"),
        manifest_entry("pcm24", clips[2].string(), "hello world"),
        manifest_entry("float", clips[3].string(), "hello world"),
    });
    // An empty folder is enough here, since the server does the transcription and is just told the
    // path.
    const fs::path model = models_dir() / "MLX/mlx-community/Qwen3-ASR-0.6B-8bit";
    fs::create_directories(model);
    write_settings([](auto& s) { settings::field::selected_model(s) = "mlx-qwen3-asr-0.6b"; });

    FakeHttpServer server;
    server.on("GET", "/v1/models", ScriptedResponse{.body = R"({"data": []})"});
    // The replies are handed out in upload order. As the clip without channels sends nothing, the
    // status 500 goes to "pcm24" and the reply that lacks a "text" key goes to "float".
    server.on("POST", kUpload,
              {text_reply("hello world"), text_reply("Hello, world!"),
               ScriptedResponse{.status = 500, .body = "boom"},
               ScriptedResponse{.body = R"({"transcript": "hello"})"}});
    home_.set_env("WIM_DAX_MLX_AUDIO_BASE_URL", server.base_url() + "/");

    ASSERT_TRUE(run()) << console_.str();

    const auto uploads = server.requests("POST", kUpload);
    ASSERT_EQ(uploads.size(), 4u) << "the clip without channels sends nothing";
    // These are upload indexes, and they include the two requests that get a bad reply, because
    // what was sent must be well formed whatever comes back.
    const std::size_t good[] = {0, 1, 2, 3};
    for (const std::size_t i : good) {
        SCOPED_TRACE(clips[i].filename().string());
        const auto& files = uploads[i].files;
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].field, "file") << "the file goes first";
        EXPECT_EQ(files[1].field, "model");
        const auto file = std::ranges::find(files, "file", &::wim_dax::test::ReceivedFile::field);
        const auto field = std::ranges::find(files, "model", &::wim_dax::test::ReceivedFile::field);
        ASSERT_NE(file, files.end());
        EXPECT_EQ(file->file_name, "wim-dax-regression.wav");
        EXPECT_EQ(file->content_type, "audio/wav");
        EXPECT_EQ(field->content, model.string());
        // This is a view into the received content, not a copy, so uploads has to outlive it.
        const auto bytes = std::as_bytes(std::span(file->content));
        const auto wav = WavReader::open_bytes(bytes).value();
        EXPECT_EQ(wav.spec().channels, 1);
        EXPECT_EQ(wav.spec().sample_rate, 16000u);
        EXPECT_EQ(wav.spec().bits_per_sample, 16);
        const double rate = formats[i].sample_rate;
        // The length is worked out from frames, not samples, because the channels are mixed down
        // to one. A 48000 Hz stereo clip with 48000 frames must give round(16000 / 48000 * 48000)
        // = 16000 samples, while counting samples would expect twice as many.
        EXPECT_EQ(wav.total_samples(),
                  static_cast<std::uint32_t>(std::round(16000.0 / rate * frames_of(clips[i]))));
    }

    const auto r = report();
    const auto& entries = r["entries"];
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0]["raw_transcription"], "hello world");
    EXPECT_EQ(entries[0]["raw_wer"], 0.0);
    // "hello world" differs from the expected "Hello world." in case and punctuation alone. The
    // word error rate and the normalized match ignore that, and the exact match does not.
    EXPECT_EQ(entries[0]["raw_normalized_match"], true);
    EXPECT_EQ(entries[0]["raw_exact_match"], false);
    EXPECT_TRUE(entries[0]["stt_real_time_factor"].is_number());
    EXPECT_EQ(entries[1]["raw_transcription"], "Hello, world!");
    EXPECT_TRUE(entries[1]["stt_latency_ms"].is_number_unsigned());
    // The factor is latency divided by duration, so a duration of 0 gives null rather than
    // infinity. The latency itself is still reported.
    EXPECT_TRUE(entries[1]["stt_real_time_factor"].is_null()) << "duration 0";
    EXPECT_EQ(entries[2]["error"], "WAV file has no channels: " + no_channels);
    EXPECT_TRUE(entries[3]["error"].get<std::string>().starts_with(
        "mlx-audio transcription failed: HTTP status server error (500 Internal Server Error)"))
        << entries[3]["error"];
    // The status was 200 here, so this failure comes from the body: valid JSON without the key
    // that holds the transcript.
    EXPECT_EQ(entries[4]["error"], "Failed to decode mlx-audio transcription response");
    // A request was made and took time, but a failed entry reports no latency.
    EXPECT_TRUE(entries[4]["stt_latency_ms"].is_null());
    EXPECT_EQ(r["summary"]["processed_entries"], 2);
    EXPECT_EQ(r["summary"]["failed_entries"], 3);
    EXPECT_EQ(r["model_path"], model.string());
    EXPECT_EQ(r["post_process_enabled"], false);

    const std::string text = ::wim_dax::test::read_file(report_path());
    // The start of the file is matched as text, which also fixes the indent and the first two
    // keys. The fraction of a second may be absent or have three, six or nine digits, depending on
    // when the test runs.
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex(
            R"(^\{\n  "generated_at": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00",\n  "manifest_path": )")))
        << text.substr(0, 120);
    // These are looked up in the raw text because a comparison of parsed numbers treats 1 and 1.0
    // alike. The value 1.0 belongs to the entries made without a duration.
    EXPECT_NE(text.find("\"duration_secs\": 1.5,"), std::string::npos);
    EXPECT_NE(text.find("\"duration_secs\": 1.0,"), std::string::npos);

    // Post-processing is off in this run through the settings, and the opening line does not
    // mention it. The note about it appears in the next test, where the skip flag is set.
    EXPECT_EQ(console_.str().substr(0, console_.str().find("[2/5]")),
              "Running regression on 5 clips with model 'mlx-qwen3-asr-0.6b'\n[1/5] mono-22k\n");
    EXPECT_NE(console_.str().find("[5/5] float\n"), std::string::npos);
    EXPECT_EQ(console_line("Regression report written to "),
              "Regression report written to " + report_path().string());
    EXPECT_EQ(console_line("Summary: "),
              "Summary: processed=2, failed=3, avg raw WER=0.000, avg final WER=0.000, improved=0");
    // The timings change from run to run, so the shape of the line is matched and not its numbers.
    EXPECT_TRUE(std::regex_match(
        console_line("STT latency: "),
        std::regex(
            R"(STT latency: p50=\d+ms, p95=\d+ms, max=\d+ms \| RTF p50=\d+\.\d\d, p95=\d+\.\d\d)")))
        << console_line("STT latency: ");
}

// With a limit of 0 the setup still happens in full and the averages and percentiles over no
// entries come out as 0, not as null or a division by zero. The clip a.wav is not written, as
// nothing opens it.
TEST_F(RegressionRun, LimitZeroWritesAnEmptyReport) {
    write_manifest({manifest_entry("a", "a.wav", "a")});
    write_settings([](auto& s) { settings::field::selected_model(s) = "tiny"; });
    write_text(models_dir() / "ggml-tiny.bin", "ggml");
    args_.regression_limit = 0;
    args_.regression_skip_post_process = true;
    ASSERT_TRUE(run());
    const std::string text = ::wim_dax::test::read_file(report_path());
    EXPECT_TRUE(text.ends_with("\n  },\n  \"entries\": []\n}")) << text;
    EXPECT_EQ(report()["summary"]["total_entries"], 0);
    EXPECT_EQ(report()["summary"]["average_raw_wer"], 0.0);
    EXPECT_EQ(
        console_.str(),
        "Running regression on 0 clips with model 'tiny' (post-process disabled)\n"
        "Regression report written to " +
            report_path().string() +
            "\n"
            "Summary: processed=0, failed=0, avg raw WER=0.000, avg final WER=0.000, improved=0\n"
            "STT latency: p50=0ms, p95=0ms, max=0ms | RTF p50=0.00, p95=0.00\n");
    EXPECT_TRUE(loader_.calls.whisper_load) << "the engine is loaded all the same";

    // A folder now stands where the report should go, so the run gets through its clips and fails
    // at the write.
    fs::remove(report_path());
    fs::create_directories(report_path());
    EXPECT_EQ(run().error(),
              "Failed to write regression report to '" + report_path().string() + "'");
    // The summary is printed after the report is written. The check relies on run() starting with
    // an empty console, since the first run did print a summary.
    EXPECT_EQ(console_.str().find("Summary:"), std::string::npos);
}

// Long enough that losing a spoken command of two words does not trip the paste gate, and with
// a correction cue so that refinement has something to do.
constexpr const char* kSpoken =
    "please ask whim dacks about the budget no wait ask them about the schedule for the launch "
    "next week";
// This is kSpoken with the dictionary pair replaced and nothing else changed, so case and
// punctuation stay as spoken.
constexpr const char* kPlain =
    "please ask Wim Dax about the budget no wait ask them about the schedule for the launch next "
    "week";
// It has the same 19 words as kPlain once case and punctuation are ignored. It serves both as the
// provider's answer and as the expected text in the manifest, so the two word error rates can be
// worked out by hand.
constexpr const char* kRefined =
    "Please ask Wim Dax about the budget, no wait, ask them about the schedule for the launch "
    "next week.";

class RegressionRunTextSteps : public RegressionRun {
public:
    // The clip holds four samples, because the transcript comes from the scripted loader and not
    // from the audio. The length of 2.0 s is the manifest's own figure.
    RegressionRunTextSteps() {
        const std::string clip = (data_ / "clip.wav").string();
        const auto bytes = audio_toolkit::audio_test::WavBuilder{}.pcm16({0, 100, -100, 0}).bytes();
        write_text(clip, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        write_manifest({manifest_entry("a", clip, kRefined, 2.0)});
        write_text(models_dir() / "ggml-base.en.bin", "ggml");
    }

    // The id "custom" must be the same in the provider list, the selected provider and the model
    // map, and "p" must match between the prompt list and the selected prompt. Both calls in this
    // file pass true, so turning refinement off is left to the skip flag.
    void use_provider(bool enabled) {
        write_settings([&](settings::AppSettings& s) {
            settings::field::selected_model(s) = "base.en";
            settings::field::selected_language(s) = "en";
            settings::field::personal_dictionary(s) = {
                {.spoken = "whim dacks", .written = "Wim Dax"}};
            settings::field::post_process_enabled(s) = enabled;
            settings::field::post_process_cleanup_level(s) =
                settings::PostProcessCleanupLevel::Medium;
            settings::field::post_process_providers(s) = {
                {.id = "custom", .label = "Provider", .base_url = provider_.base_url() + "/v1"}};
            settings::field::post_process_provider_id(s) = "custom";
            settings::field::post_process_models(s) = {{"custom", "llama3.2"}};
            settings::field::post_process_prompts(s) = {
                {.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
            settings::field::post_process_selected_prompt_id(s) = "p";
        });
    }

    // Reads the report from disk again at each call, so a value fetched before a second run() is
    // stale and has to be fetched anew.
    nlohmann::json entry() const { return report()["entries"][0]; }

    FakeHttpServer provider_;
};

TEST_F(RegressionRunTextSteps, RefinementAndTheDictionaryShapeThePastedText) {
    loader_ = regression_test::ScriptedLoader(kSpoken);
    provider_.on("POST", kChat, chat_reply(kRefined));
    use_provider(true);
    ASSERT_TRUE(run()) << console_.str();
    auto e = entry();
    EXPECT_EQ(e["raw_transcription"], kSpoken);
    EXPECT_EQ(e["plain_text_fallback"], kPlain);
    EXPECT_EQ(e["post_processed_text"], kRefined);
    EXPECT_EQ(e["final_paste_text"], kRefined);
    // A hit is recorded as the written form, not as the spoken words it replaced.
    EXPECT_EQ(e["dictionary_hits"], nlohmann::json::array({"Wim Dax"})) << "listed once";
    EXPECT_EQ(e["final_exact_match"], true);
    // The raw text has "whim dacks" for "Wim Dax": two substitutions over 19 expected words. The
    // final text has none, which is why the entry counts as improved.
    EXPECT_FLOAT_EQ(e["raw_wer"].get<float>(), 2.0f / 19.0f);
    EXPECT_EQ(e["final_wer"], 0.0);
    EXPECT_NE(e["post_process_route"], "skip");
    EXPECT_EQ(report()["summary"]["improved_entries"], 1);
    EXPECT_EQ(report()["post_process_enabled"], true);
    EXPECT_EQ(report()["post_process_provider_id"], "custom");
    EXPECT_EQ(report()["post_process_model"], "llama3.2");
    EXPECT_EQ(provider_.requests("POST", kChat).size(), 1u);

    // The settings still enable refinement, so this shows that the flag wins over them. The server
    // keeps counting across runs, and the total must stay at 1.
    args_.regression_skip_post_process = true;
    ASSERT_TRUE(run());
    e = entry();
    EXPECT_TRUE(e["post_processed_text"].is_null());
    EXPECT_EQ(e["final_paste_text"], kPlain);
    EXPECT_EQ(report()["post_process_enabled"], false);
    EXPECT_EQ(provider_.requests("POST", kChat).size(), 1u) << "no request when skipped";
}

TEST_F(RegressionRunTextSteps, ProviderFailuresAndBadAnswersNeverReachThePaste) {
    // The two words added at the end are a spoken command, not dictation. They must vanish from
    // the plain text even when no refined text arrives.
    loader_ = regression_test::ScriptedLoader(std::string(kSpoken) + " send message");
    provider_.on("POST", kChat, ScriptedResponse{.status = 500, .body = "down"});
    use_provider(true);
    ASSERT_TRUE(run());
    auto e = entry();
    // One request means that a failed call is not tried again.
    EXPECT_EQ(provider_.requests("POST", kChat).size(), 1u);
    EXPECT_TRUE(e["error"].is_null()) << "a provider failure is no entry failure";
    EXPECT_TRUE(e["post_processed_text"].is_null());
    EXPECT_EQ(e["final_paste_text"], kPlain) << "the spoken submit command is gone";
    EXPECT_EQ(e["final_wer"], 0.0);
    // Two substitutions for the name and two inserted words of the command make 4 over 19.
    EXPECT_FLOAT_EQ(e["raw_wer"].get<float>(), 4.0f / 19.0f) << "the raw text still counts it";
    EXPECT_EQ(e["paste_gate_fallback_applied"], false);

    loader_ = regression_test::ScriptedLoader(kSpoken);
    // Setting the route again replaces the failing reply from above.
    provider_.on("POST", kChat,
                 chat_reply(std::string("Here is the cleaned transcript: ") + kRefined));
    ASSERT_TRUE(run());
    e = entry();
    // The refused answer stays in the report as the provider sent it, while the paste falls back
    // to the plain text. A maintainer can thus see both what came back and what was used.
    EXPECT_EQ(e["post_processed_text"], std::string("Here is the cleaned transcript: ") + kRefined);
    EXPECT_EQ(e["paste_gate_fallback_applied"], true);
    EXPECT_EQ(e["final_paste_text"], kPlain);
}

TEST_F(RegressionRun, TinyWhisperModelRunsInProcess) {
    const auto model = stt::engines::whisper_ggml::test::cached_model({}, {.seed = 5});
    fs::create_directories(models_dir());
    // The copy gets the file name under which the id "tiny" is looked up in the models folder.
    fs::copy_file(model, models_dir() / "ggml-tiny.bin");
    const auto clip = ::wim_dax::test::speech_file("hello world", {.sample_rate = 22050});
    write_manifest({manifest_entry("tiny", clip.string(), "hello world", 1.2)});
    write_settings([](auto& s) {
        settings::field::selected_model(s) = "tiny";
        settings::field::selected_language(s) = "en";
    });
    const auto engines = stt::in_process::engine_loader();
    // run_harness is called directly to pass another engine loader, so the console is cleared by
    // hand here.
    console_.str("");
    ASSERT_TRUE(run_harness(
        args_, {.engines = *engines,
                .post_process = {.llm = llm_, .platform_llm = platform_llm_, .secrets = secrets_},
                .console = console_}));
    const auto e = report()["entries"][0];
    EXPECT_TRUE(e["error"].is_null()) << e["error"];
    // The words themselves are left open. The test asks that the engine loads, yields a string
    // without an error and is timed.
    EXPECT_TRUE(e["raw_transcription"].is_string());
    EXPECT_TRUE(e["stt_latency_ms"].is_number_unsigned());
}

}  // namespace
}  // namespace wim_dax::cli::regression
