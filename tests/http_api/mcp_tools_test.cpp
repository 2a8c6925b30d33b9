// The four MCP tools over stand-ins for the speech manager and a real transcription manager
// over scripted engines: what reaches them, the order of the refusals and the output texts.
#include "http_api/mcp/mcp_tools.h"
#include "http_api/mcp/transcribe_wav_tool.h"

#include <gtest/gtest.h>

#include <fstream>

#include "audio_toolkit/wav_samples.h"
#include "http_api/file_transcription_source.h"
#include "http_api/route_state.h"
#include "http_api/speech_synthesis.h"
#include "platform/tasks/task_runtime.h"
#include "recording_speech.h"
#include "route_fakes.h"
#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "stt/servers/wire_audio.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/speech_fixture.h"
#include "tts/voice_profiles.h"

namespace wim_dax::http_api::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::HarnessSource;
using test::RecordingSpeech;

// Every test gets a fresh fixture, so recorded calls and settings do not carry over from one test
// to the next. Members are built in the order they are declared: `engine` must stay first, because
// `settings` takes its folder from it and `source` its transcription manager.
struct McpTools : ::testing::Test {
    // Runs after all the members below are built. A model has to be selected or the manager
    // refuses to transcribe, and the scripted engine answers with segment times in seconds, which
    // the tool prints in milliseconds: 1.25 becomes 1250.
    McpTools() {
        settings->update_settings(
            [](auto& s) { settings::field::selected_model(s) = "whisper-small"; });
        engine.loader->engines->set({.text = "hello world",
                                     .segments = std::vector<stt::engines::TranscriptionSegment>{
                                         {0.0f, 0.5f, "hello"}, {0.5f, 1.25f, "world"}}});
    }

    // Builds a new state for each call over the same shared objects, so a test can read afterwards
    // what they recorded. A false flag leaves a null pointer in that place, which the tools report
    // as an unavailable manager.
    RouteState state(bool with_speech = true, bool with_transcription = true) {
        return RouteState({}, settings, {},
                          {.speech = with_speech ? speech : nullptr,
                           .file_transcription = with_transcription ? source : nullptr,
                           .runtime = runtime});
    }

    // Goes straight to `call_tool`, past the checks of the HTTP endpoint. That is why null, array
    // and unknown arguments reach the tools here, while the endpoint answers positional or unknown
    // ones with a -32602 error.
    ToolResult call(const std::string& name, json arguments, bool with_speech = true,
                    bool with_transcription = true) {
        auto route_state = state(with_speech, with_transcription);
        return call_tool(route_state, {.name = name, .arguments = std::move(arguments)});
    }

    // Uses EXPECT and an early return because ASSERT cannot be used in a function that returns a
    // value. The streamed `error()` is evaluated only when the check fails, so it is not read from
    // a successful result.
    static std::string output_text(const ToolResult& result) {
        EXPECT_TRUE(result) << result.error();
        if (!result) {
            return {};
        }
        EXPECT_EQ(result->size(), 1u) << "only `content`, no isError";
        return result->at("content").at(0).at("text").get<std::string>();
    }

    static std::string wav_base64(const fs::path& wav) {
        const auto bytes = wim_dax::test::read_file(wav);
        return stt::servers::base64_encode(bytes);
    }

    stt::testing::ManagerHarness engine;
    // The folder is copied into the lambda when the fixture is built, but created only when the
    // store path is asked for. Creating it again is harmless, as `create_directories` accepts a
    // folder that exists.
    std::shared_ptr<settings::SettingsService> settings =
        std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = [dir =
                               engine.home.config_dir()]() -> std::expected<fs::path, std::string> {
                fs::create_directories(dir);
                return dir / "settings_store.json";
            }});
    std::shared_ptr<RecordingSpeech> speech = std::make_shared<RecordingSpeech>();
    std::shared_ptr<HarnessSource> source = std::make_shared<HarnessSource>(
        std::make_shared<stt::TranscriptionManager>(engine.manager()));
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
};

// An inline voice needs both a provider and a model that are not blank; with either missing the
// preset stays empty and `profile_id` has no effect on it.
TEST_F(McpTools, SpeakHandsTheManagerTheTrimmedTextAndAnInlineVoiceOnlyForProviderAndModel) {
    // The provider keeps its outer blanks: they do not make it count as missing, and they are
    // passed on as given. The voice id also serves as the label snapshot, and the id and label of
    // the preset are fixed.
    const settings::TtsVoicePreset inline_voice{.id = "mcp-inline-voice",
                                                .label = "MCP inline voice",
                                                .provider_id = " kokoro ",
                                                .model_id = "kokoro-82m",
                                                .voice_id = "af_heart",
                                                .voice_profile_id = "me",
                                                .voice_label_snapshot = "af_heart",
                                                .locale_snapshot = "en-US",
                                                .tuning = {}};
    const struct {
        const char* name;
        json arguments;
        std::optional<settings::TtsVoicePreset> preset;
    } cases[] = {
        {"blanks and breaks trimmed", {{"text", " \n\thello there \u3000"}}, std::nullopt},
        {"array of the text alone", json::array({"hello there"}), std::nullopt},
        {"extra key and null overrides",
         {{"text", "hello there"}, {"volume", 3}, {"locale", nullptr}, {"provider_id", nullptr}},
         std::nullopt},
        {"provider and model",
         {{"text", "hello there"},
          {"locale", "en-US"},
          {"voice_id", "af_heart"},
          {"provider_id", " kokoro "},
          {"model_id", "kokoro-82m"},
          {"profile_id", "me"}},
         inline_voice},
        {"provider without model drops the profile",
         {{"text", "hello there"}, {"provider_id", "kokoro"}, {"profile_id", "me"}},
         std::nullopt},
        {"blank model",
         {{"text", "hello there"}, {"provider_id", "kokoro"}, {"model_id", " "}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Counting before the call lets the check below prove that each case reaches the manager
        // exactly once.
        const auto before = speech->calls().size();
        EXPECT_EQ(output_text(call("wim_dax.speak", c.arguments)), "Speech queued.") << c.name;
        const auto calls = speech->calls();
        ASSERT_EQ(calls.size(), before + 1) << c.name;
        const auto& [request, worker] = calls.back();
        EXPECT_EQ(request.text, "hello there") << c.name;
        EXPECT_EQ(request.preset, c.preset) << c.name;
        EXPECT_EQ(request.trigger, "mcp") << c.name;
        EXPECT_FALSE(request.remember_last_output) << c.name;
        EXPECT_EQ(worker, "mcp-speak") << c.name;
    }
    // Index 3 is the "provider and model" case, since each case adds one call to an empty record.
    // Moving or inserting cases above it changes the index. The request carries locale and voice
    // itself as well as inside the preset, and no preset id because none was given.
    const auto with_voice = speech->calls()[3].request;
    EXPECT_EQ(with_voice.locale, "en-US");
    EXPECT_EQ(with_voice.preferred_voice_id, "af_heart");
    EXPECT_EQ(with_voice.preset_id, std::nullopt);
}

// The shape of the arguments is judged first, then the text, then whether there is a manager, and
// last comes the manager's own answer. Blank text without a manager shows the middle of that
// order: it is refused for the text.
TEST_F(McpTools, SpeakRefusalsComeInTheOrderOfItsSteps) {
    // The limit counts characters and not bytes: 20,000 euro signs take 60,000 bytes in UTF-8 and
    // must still pass, while one more sign is refused.
    std::string longest;
    for (int i = 0; i < 20'000; ++i) {
        longest += "\u20ac";  // three bytes each
    }
    // Set for all cases, so one that got through to the manager too early would show this sentence
    // instead of its own.
    speech->speak_answer = std::unexpected(std::string("TTS command queue is unavailable."));
    const struct {
        const char* name;
        json arguments;
        bool with_speech;
        std::string failure;  // a prefix of it
    } cases[] = {
        {"no arguments", nullptr, true, "Invalid wim_dax.speak arguments: invalid type: null"},
        {"a number as text", {{"text", 5}}, true, "Invalid wim_dax.speak arguments: "},
        {"no text", json::object(), true, "Invalid wim_dax.speak arguments: missing field `text`"},
        {"blank text without a manager", {{"text", " \n\r\n "}}, false, "text is required."},
        {"20,001 characters",
         {{"text", longest + "\u20ac"}},
         true,
         "text is too large for wim_dax.speak; limit is 20000 characters."},
        {"no manager", {{"text", "hi"}}, false, "TTS manager is unavailable."},
        {"the manager's own failure",
         {{"text", longest}},
         true,
         "TTS command queue is unavailable."},
    };
    for (const auto& c : cases) {
        const auto result = call("wim_dax.speak", c.arguments, c.with_speech);
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error().starts_with(c.failure)) << c.name << ": " << result.error();
        // The manager's sentence must come back with nothing added, so a prefix is not enough
        // here.
        if (c.failure == "TTS command queue is unavailable.") {
            EXPECT_EQ(result.error(), c.failure);
        }
    }
    // The recorder notes a call even when its answer is a failure. One call therefore means that
    // the other cases stopped earlier, and its text shows that 20,000 characters arrive uncut.
    ASSERT_EQ(speech->calls().size(), 1u) << "only the last case reaches the manager";
    EXPECT_EQ(speech->calls()[0].request.text, longest);
}

TEST_F(McpTools, ListVoicesPrintsTheVoicesWhateverItsArguments) {
    // The first voice leaves its engine unset and prints as "system". The second leaves out
    // locale, installed and available, which print as null, false and false: fields without a
    // value are still printed.
    speech->voices = std::vector<tts::VoiceInfo>{
        {.id = "en-us",
         .label = "English (America)",
         .locale = "en-US",
         .installed = true,
         .available = true},
        {.id = "af_heart", .label = "Heart", .engine = tts::TtsEngineKind::Sidecar}};
    // The delimiter J is needed because the label "English (America)" contains a parenthesis
    // followed by a quote, which would end a plain raw string. Field order and the two-space
    // indent are part of the comparison.
    const std::string expected = R"J([
  {
    "id": "en-us",
    "label": "English (America)",
    "locale": "en-US",
    "engine": "system",
    "installed": true,
    "available": true
  },
  {
    "id": "af_heart",
    "label": "Heart",
    "locale": null,
    "engine": "sidecar",
    "installed": false,
    "available": false
  }
])J";
    for (const json& arguments : {json("anything"), json(nullptr), json::object()}) {
        EXPECT_EQ(output_text(call("wim_dax.list_voices", arguments)), expected) << arguments;
    }
    speech->voices = std::vector<tts::VoiceInfo>{};
    EXPECT_EQ(output_text(call("wim_dax.list_voices", nullptr)), "[]");
}

TEST_F(McpTools, ListVoicesFailures) {
    EXPECT_EQ(call("wim_dax.list_voices", nullptr, false).error(), "TTS manager is unavailable.");
    speech->voices = std::unexpected(std::string("Failed to enumerate system voices: gone"));
    EXPECT_EQ(call("wim_dax.list_voices", nullptr).error(),
              "Failed to enumerate system voices: gone");
    // `voices` still holds the failure from above, but the throw wins. The exception must come
    // back as an ordinary error with its own text at the end, and not escape from the call.
    speech->listing_throws = true;
    EXPECT_EQ(call("wim_dax.list_voices", nullptr).error(),
              "voice listing task failed: task panicked: voice source broke");
}

// What the WAV reader says of these bytes.
std::string wav_error(std::string_view bytes) {
    // Asking the reader itself keeps its wording out of the tests. The bytes must be ones the
    // reader refuses, because `error()` may not be read from a successful result.
    return audio_toolkit::read_wav_bytes_samples(std::as_bytes(std::span(bytes))).error();
}

void write_profile(const fs::path& dir, const json& record) {
    fs::create_directories(dir);
    std::ofstream(dir / "profile.json") << record.dump();
}

// The speech manager is withheld for the first two listings, so the profiles must come from the
// disk alone.
TEST_F(McpTools, ListVoiceProfilesPrintsTheSavedProfilesByLabelWithoutTheSpeechManager) {
    EXPECT_EQ(output_text(call("wim_dax.list_voice_profiles", nullptr, false)), "[]")
        << "no profiles folder";
    const fs::path profiles = *tts::tts_profiles_dir();
    const json lists = {{"compatible_provider_ids", {"kokoro"}},
                        {"compatible_model_ids", {"kokoro-82m"}}};
    // Written before the profile labelled "Alpha", so the expected output does not follow the
    // order of creation.
    json beta = {{"id", "b"},
                 {"label", "beta"},
                 {"reference_audio_file_name", "ref.wav"},
                 {"sample_rate_hz", 24000},
                 {"collected_audio_duration_secs", 0.1}};
    beta.update(lists);
    write_profile(profiles / "b", beta);
    // Four bytes are enough for this profile to count as ready: the listing looks for the file and
    // does not judge the audio in it.
    std::ofstream(profiles / "b" / "ref.wav") << "RIFF";
    // The reference names a file that does exist, but outside the profile's own folder. It is
    // reported as no reference audio, with a null path and `ready` false.
    json alpha = {{"id", "a"},
                  {"label", "Alpha"},
                  {"description", "mine"},
                  {"reference_audio_file_name", "../b/ref.wav"}};
    alpha.update(lists);
    write_profile(profiles / "a", alpha);
    // A plain file among the profile folders is passed over without an error.
    std::ofstream(profiles / "stray.txt") << "not a profile";

    const std::string ref = (profiles / "b" / "ref.wav").string();
    // Fields missing from a record are filled in: a collected duration of 0.0, a threshold of 60.0
    // and false for the improvement flag. The audio path is printed in full, not as the file name
    // held in the record.
    const std::string expected = R"([
  {
    "id": "a",
    "label": "Alpha",
    "description": "mine",
    "transcript": null,
    "compatible_provider_ids": [
      "kokoro"
    ],
    "compatible_model_ids": [
      "kokoro-82m"
    ],
    "has_reference_audio": false,
    "reference_audio_path": null,
    "sample_rate_hz": null,
    "ready": false,
    "continuous_improvement_enabled": false,
    "collected_audio_duration_secs": 0.0,
    "satisfactory_threshold_secs": 60.0,
    "fully_optimized": false
  },
  {
    "id": "b",
    "label": "beta",
    "description": null,
    "transcript": null,
    "compatible_provider_ids": [
      "kokoro"
    ],
    "compatible_model_ids": [
      "kokoro-82m"
    ],
    "has_reference_audio": true,
    "reference_audio_path": ")" + ref +
                                 R"(",
    "sample_rate_hz": 24000,
    "ready": true,
    "continuous_improvement_enabled": false,
    "collected_audio_duration_secs": 0.1,
    "satisfactory_threshold_secs": 60.0,
    "fully_optimized": false
  }
])";
    EXPECT_EQ(output_text(call("wim_dax.list_voice_profiles", "ignored", false)), expected);

    // Unlike the stray file, a folder without a profile.json fails the whole listing, and the two
    // good profiles are not returned either.
    fs::create_directories(profiles / "broken");
    const auto failed = call("wim_dax.list_voice_profiles", nullptr);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Failed to read TTS profile metadata: "))
        << failed.error();
}

TEST_F(McpTools, TranscribeWavHandsTheManager16kHzMonoAndPrintsTheTranscript) {
    const struct {
        const char* name;
        wim_dax::test::SpeechOptions options;
    } cases[] = {
        {"44.1 kHz stereo", {.sample_rate = 44100, .channels = 2}},
        {"16 kHz mono", {}},
    };
    for (const auto& c : cases) {
        const fs::path wav = wim_dax::test::speech_file("send this to the assistant", c.options);
        // The reader's sample count is taken as the number of frames for the stereo file too, so
        // it must give one sample per frame.
        const auto frames = audio_toolkit::read_wav_file_samples(wav)->samples.size();
        const auto result =
            call("wim_dax.transcribe_wav", {{"audio_base64", wav_base64(wav)}, {"extra", 1}});
        EXPECT_EQ(output_text(result), R"({
  "text": "hello world",
  "segments": [
    {
      "start_ms": 0,
      "end_ms": 500,
      "text": "hello"
    },
    {
      "start_ms": 500,
      "end_ms": 1250,
      "text": "world"
    }
  ]
})") << c.name;
        // Duration is kept while the rate changes: 22,050 frames at 44.1 kHz last half a second
        // and become 8,000 samples at 16 kHz. At 16 kHz the count stays as it was.
        const auto expected = static_cast<std::size_t>(
            std::llround(static_cast<double>(frames) * 16000.0 / c.options.sample_rate));
        EXPECT_EQ(engine.loader->engines->recorded().back().samples, expected) << c.name;
    }
}

TEST_F(McpTools, TranscribeWavRefusesBadPayloadsBeforeLookingForTheManager) {
    const fs::path text_file = engine.home.root() / "notes.txt";
    std::ofstream(text_file) << "these are not the samples you are looking for";
    const std::string wav = wav_base64(wim_dax::test::speech_file("hello"));
    // A valid recording with one symbol changed, so nothing else can cause the refusal. The hyphen
    // belongs to the URL-safe base64 alphabet and not to the standard one.
    std::string url_safe = wav;
    url_safe[40] = '-';
    // Five bytes encode to eight symbols, the last of them padding. Dropping it leaves the seven
    // that the error names.
    std::string unpadded = stt::servers::base64_encode(std::string("RIFF?"));
    unpadded.pop_back();
    // In "QR==" the two symbols carry 12 bits for a single byte, so the last four must be zero. R
    // is 17, binary 010001, and leaves a one there; Q, which is 16, would be accepted. The text
    // file is valid base64 and fails only in the WAV reader.
    const struct {
        const char* name;
        json arguments;
        std::string failure;  // a prefix of it
    } cases[] = {
        {"no arguments", nullptr, "Invalid wim_dax.transcribe_wav arguments: invalid type: null"},
        {"array form without the recording", json::array(),
         "Invalid wim_dax.transcribe_wav arguments: "},
        {"URL-safe symbol",
         {{"audio_base64", url_safe}},
         "audio_base64 is not valid base64: invalid symbol '-' at offset 40"},
        {"underscore",
         {{"audio_base64", "ab_d"}},
         "audio_base64 is not valid base64: invalid symbol '_' at offset 2"},
        {"padding missing",
         {{"audio_base64", unpadded}},
         "audio_base64 is not valid base64: invalid length 7"},
        {"padding inside",
         {{"audio_base64", "ab=dabcd"}},
         "audio_base64 is not valid base64: invalid padding at offset 2"},
        {"stray bits in the last symbol",
         {{"audio_base64", "QR=="}},
         "audio_base64 is not valid base64: invalid last symbol 'R' at offset 1"},
        {"a text file",
         {{"audio_base64", wav_base64(text_file)}},
         wav_error("these are not the samples you are looking for")},
    };
    for (const auto& c : cases) {
        // No transcription manager is given, yet each case gets the sentence about its payload,
        // which shows that the payload is judged first.
        const auto result = call("wim_dax.transcribe_wav", c.arguments, true, false);
        ASSERT_FALSE(result) << c.name;
        EXPECT_TRUE(result.error().starts_with(c.failure)) << c.name << ": " << result.error();
    }
    EXPECT_EQ(call("wim_dax.transcribe_wav", {{"audio_base64", wav}}, true, false).error(),
              "TranscriptionManager is unavailable.");
    EXPECT_TRUE(engine.loader->engines->recorded().empty());
}

// The limit applies to decoded bytes. 67,108,864 of them take 89,478,488 base64 symbols, so a
// check on the encoded length against the same number would refuse the payload that must pass.
TEST_F(McpTools, TranscribeWavAllowsExactly64MiBOfDecodedBytes) {
    const std::string limit_text =
        "WAV payload is too large for wim_dax.transcribe_wav; limit is 64 MB.";
    const std::string at_limit = stt::servers::base64_encode(std::string(kMaxWavPayloadBytes, 'x'));
    const auto passed = call("wim_dax.transcribe_wav", {{"audio_base64", at_limit}});
    ASSERT_FALSE(passed);
    EXPECT_NE(passed.error(), limit_text) << "the size check passes; the WAV reader refuses";
    EXPECT_EQ(passed.error(), wav_error(std::string(kMaxWavPayloadBytes, 'x')));
    // One byte more gives the same encoded length, with one padding sign instead of two. The check
    // has to take the padding into account or count what was decoded.
    const std::string over = stt::servers::base64_encode(std::string(kMaxWavPayloadBytes + 1, 'x'));
    EXPECT_EQ(call("wim_dax.transcribe_wav", {{"audio_base64", over}}).error(), limit_text);
}

TEST_F(McpTools, TranscribeWavPassesTheManagersFailureOn) {
    // Undoes the selection made in the constructor. The recording is valid, so the call gets as
    // far as the manager, whose sentence comes back unchanged.
    settings->update_settings([](auto& s) { settings::field::selected_model(s) = ""; });
    const std::string wav = wav_base64(wim_dax::test::speech_file("hello"));
    EXPECT_EQ(call("wim_dax.transcribe_wav", {{"audio_base64", wav}}).error(),
              "No transcription model is selected.");
}

TEST_F(McpTools, NamesAreComparedExactly) {
    for (const char* name : {"Wim_dax.speak", "wim_dax.Speak", "wim_dax.speak ", "", "speak"}) {
        // The text would be valid for the speaking tool, so the name alone causes the refusal. The
        // name is quoted as it was sent, with its case and trailing blank.
        EXPECT_EQ(call(name, {{"text", "hi"}}).error(),
                  "Unknown Wim Dax MCP tool '" + std::string(name) + "'.");
    }
    EXPECT_TRUE(speech->calls().empty());
}

}  // namespace
}  // namespace wim_dax::http_api::mcp
