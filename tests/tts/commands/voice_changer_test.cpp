// The voice changer called through the command router as the page calls it, against a fake
// speech runtime on the runtime port and a supervisor that records what it was asked to do.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/setting_commands_fixture.h"
#include "core/storage/storage_paths.h"
#include "recording_sidecar.h"
#include "speech_core_fake.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/speech_fixture.h"
#include "tts/commands/tts_commands.h"
#include "tts/commands/voice_profile_commands.h"

namespace wim_dax::tts::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ScriptedResponse;

// Used both to script the fake runtime and to read back what it received, so the two can't drift
// apart.
constexpr const char* kRoute = "/v1/audio/voice-conversion";

// The bytes the fake runtime sends back as converted audio, made from another sentence than the
// source sample.
std::string wav_answer() {
    return test::read_file(test::speech_file("Converted voice."));
}

// Holds one profile that has reference audio and one source file, so a plain convert() succeeds
// once the runtime has an answer scripted. Tests then spoil one input at a time.
class VoiceChanger : public ::wim_dax::commands::test::SettingCommandsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_tts_commands(dispatcher_, core_, settings_, events_,
                                          std::make_shared<threads::TaskGroup>())
                        .has_value());
        // The port is known here because runtime_ is a member and is listening before SetUp runs.
        // FailedAnswersAreReportedAndSaveNothing changes this variable between conversions, so the
        // value has to be looked up for each conversion and not once at registration.
        home_.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(runtime_.port()));
        core_.set_sidecar(sidecar_);
        auto created = create_tts_voice_profile("Anna", std::nullopt, "words");
        ASSERT_TRUE(created.has_value()) << created.error();
        profile_ = created->id;
        // The import is what gives the profile its reference audio. A profile that was merely
        // created is refused, as the "Bare" case below shows.
        ASSERT_TRUE(import_tts_voice_profile_sample(core_, profile_, speech_file().string(),
                                                    std::string("words"))
                        .has_value());
        // The upper-case extension is deliberate: conversions of this file succeed, which shows
        // that the WAV check ignores case.
        source_ = home_.root() / "speech.WAV";
        fs::copy_file(speech_file(), source_);
    }

    // The member hides the free function of the same name, so the call inside needs its test::
    // qualifier to compile.
    static fs::path speech_file() { return test::speech_file("Say it in her voice."); }
    static fs::path output_dir() { return *core::app_data_dir() / "voice-changer"; }

    // The wav files directly in `dir`.
    static std::vector<fs::path> wav_files(const fs::path& dir) {
        std::vector<fs::path> files;
        // With the error code overload a missing directory yields an empty list instead of an
        // exception. Callers rely on this when nothing has been saved and the directory may not
        // exist.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            // Any regular file counts, whatever its extension, so a stray partial file would show
            // up too. The "sources" folder inside output_dir() is a directory and is left out.
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        return files;
    }

    // Members of `more` replace the defaults of the same name: {"profileId", ".."} overrides
    // profile_ and leaves sourcePath alone. `more` must be a JSON object, since update() throws on
    // other types.
    platform::CommandResult convert(json more = json::object()) {
        json arguments{{"sourcePath", source_.string()}, {"profileId", profile_}};
        arguments.update(more);
        return call("convert_voice_sample", arguments);
    }

    std::vector<json> bodies() {
        std::vector<json> list;
        for (const auto& request : runtime_.requests("POST", kRoute)) {
            list.push_back(json::parse(request.body));
        }
        return list;
    }

    test::FakeHttpServer runtime_;
    // The test keeps its own share of the recorder, so its calls can be read and its answer
    // changed even while the core has been given a null sidecar.
    std::shared_ptr<RecordingSidecar> sidecar_ = std::make_shared<RecordingSidecar>();
    // settings_ belongs to the base class, which is constructed before this member.
    FakeSpeechCore core_{settings_};
    std::string profile_;
    fs::path source_;
};

TEST_F(VoiceChanger, TheTargetAndTauAreResolvedBeforeTheRequest) {
    runtime_.on("POST", kRoute,
                ScriptedResponse{.content_type = "audio/wav", .body = wav_answer()});
    // With no ids the choice falls to openvoice. A blank provider counts as absent and is derived
    // from the trimmed model, so " chatterbox-turbo " gives chatterbox. A provider alone selects
    // the model of the same name.
    const struct {
        json arguments;
        std::string provider;
        std::string model;
        // The default is the float nearest to 0.3 widened to double, hence the long digits. Given
        // values are clamped to 0 through 1: 1.7 becomes 1.0 and -2 becomes 0.0.
        double tau;
    } cases[] = {
        {json::object(), "openvoice", "openvoice", 0.30000001192092896},
        {{{"modelId", " chatterbox-turbo "}, {"providerId", "  "}},
         "chatterbox",
         "chatterbox-turbo",
         0.30000001192092896},
        {{{"providerId", "chatterbox"}, {"tau", 1.7}}, "chatterbox", "chatterbox", 1.0},
        {{{"modelId", "chatterbox-multilingual"}, {"tau", -2}},
         "chatterbox",
         "chatterbox-multilingual",
         0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // This counts requests to any route, while the check after the conversion counts
        // conversion posts. The two agree only if the earlier cases sent nothing else to the
        // runtime.
        const auto before = runtime_.requests().size();
        const auto result = convert(c.arguments);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ((*result)["provider_id"], c.provider);
        EXPECT_EQ((*result)["model_id"], c.model);
        EXPECT_EQ((*result)["target_profile_label"], "Anna");
        EXPECT_EQ((*result)["source_path"], source_.string());
        // The order is compared as well as the names. A JSON type that sorts its keys would put
        // model_id first and fail here.
        std::vector<std::string> keys;
        for (const auto& [key, value] : result->items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"source_path", "output_path", "target_profile_label",
                                            "provider_id", "model_id"}));
        const auto requests = runtime_.requests("POST", kRoute);
        ASSERT_EQ(requests.size(), before + 1);
        const auto& body_text = requests.back().body;
        // ordered_json keeps the members as they were sent; plain json would sort them and hide a
        // change of order.
        const auto body = nlohmann::ordered_json::parse(body_text);
        std::vector<std::string> members;
        for (const auto& [key, value] : body.items()) {
            members.push_back(key);
        }
        EXPECT_EQ(members, (std::vector<std::string>{"source_audio_path", "provider_id", "model",
                                                     "profile_id", "tau"}));
        EXPECT_EQ(body["source_audio_path"], source_.string());
        EXPECT_EQ(body["provider_id"], c.provider);
        EXPECT_EQ(body["model"], c.model);
        EXPECT_EQ(body["profile_id"], profile_);
        EXPECT_EQ(body["tau"].get<double>(), c.tau);
        // Picks the cases that use the default tau and pins its spelling in the raw text. A longer
        // spelling such as 0.300000011920928955 parses to the same double, so the comparison above
        // would let it through.
        if (c.tau > 0.2 && c.tau < 0.4) {
            EXPECT_NE(body_text.find("0.30000001192092896"), std::string::npos) << body_text;
        }
    }
    // Both names are accepted elsewhere, but not as a pair. The refusal must come without a
    // request, so the count stays put.
    const auto before = runtime_.requests().size();
    EXPECT_EQ(convert({{"providerId", "openvoice"}, {"modelId", "chatterbox"}}).error(),
              "openvoice/chatterbox does not support Voice Changer audio conversion.");
    EXPECT_EQ(runtime_.requests().size(), before);
}

TEST_F(VoiceChanger, TheSourceAndProfileAreCheckedBeforeTheRuntimeIsAsked) {
    // A good answer is scripted so that a skipped check would end in a successful conversion and
    // be noticed.
    runtime_.on("POST", kRoute,
                ScriptedResponse{.content_type = "audio/wav", .body = wav_answer()});
    // This path is both absent and not a WAV name. Expecting the "not found" message fixes the
    // order: existence is checked before the type.
    const auto missing = (home_.root() / "gone.mp3").string();
    // The content is the same WAV data as the accepted source, so the refusal rests on the file
    // name alone.
    const auto mp3 = home_.root() / "speech.mp3";
    fs::copy_file(speech_file(), mp3);
    auto bare = create_tts_voice_profile("Bare", std::nullopt, std::nullopt);
    ASSERT_TRUE(bare.has_value());
    const struct {
        json arguments;
        std::string error;
    } cases[] = {
        {{{"sourcePath", missing}}, "Source audio file not found: " + missing},
        {{{"sourcePath", mp3.string()}}, "Voice Changer currently accepts WAV source audio."},
        {{{"profileId", bare->id}}, "Voice profile 'Bare' does not have reference audio yet."},
        {{{"profileId", ".."}}, "Voice profile not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(convert(c.arguments).error(), c.error);
    }
    EXPECT_TRUE(runtime_.requests().empty());
    // Bad input is turned away before the supervisor is even asked to ensure the runtime.
    EXPECT_TRUE(sidecar_->calls().empty());

    // The supervisor's own error text reaches the caller unchanged, whereas a core without a
    // supervisor has a message of its own.
    sidecar_->ensure_answer = std::unexpected(std::string("runtime is not installed"));
    EXPECT_EQ(convert().error(), "runtime is not installed");
    core_.set_sidecar(nullptr);
    EXPECT_EQ(convert().error(), "Speech runtime manager is not available.");
    EXPECT_TRUE(runtime_.requests().empty());

    // A path with spaces around it is the same file.
    sidecar_->ensure_answer = {};
    // Undoes both failures above, the null sidecar here and the ensure error just before, so that
    // the next conversion can run.
    core_.set_sidecar(sidecar_);
    const auto padded = convert({{"sourcePath", "  " + source_.string() + " "}});
    ASSERT_TRUE(padded.has_value()) << padded.error();
    EXPECT_EQ((*padded)["source_path"], source_.string());
}

TEST_F(VoiceChanger, ANotFoundRuntimeIsRestartedOnceAndTheAnswerIsStoredAsItCame) {
    const std::string audio = wav_answer();
    // Filled inside the handler, so each entry is the usage count while a request is in flight.
    // The mutex guards this list and `answered` against concurrent requests.
    std::vector<std::size_t> uses;
    std::mutex uses_mutex;
    int answered = 0;
    runtime_.on("POST", kRoute, [&](const test::ReceivedRequest&) {
        std::lock_guard lock(uses_mutex);
        uses.push_back(core_.model_usage()->usage_count("openvoice"));
        return ++answered == 1 ? ScriptedResponse{.status = 404, .body = "no route"}
                               : ScriptedResponse{.content_type = "audio/wav", .body = audio};
    });
    const auto result = convert();
    ASSERT_TRUE(result.has_value()) << result.error();
    // One "ensure" precedes the first request. The 404 then leads to a free and a start, in that
    // order, with no second "ensure".
    EXPECT_EQ(sidecar_->calls(),
              (std::vector<std::string>{"ensure", "free locked", "start locked"}));
    EXPECT_EQ(runtime_.requests("POST", kRoute).size(), 2u);
    // The model is marked as in use during both attempts, and the retry doesn't count it twice.
    // The mark is gone once the command has answered.
    EXPECT_EQ(uses, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(core_.model_usage()->usage_count("openvoice"), 0u);
    const fs::path output = (*result)["output_path"].get<std::string>();
    EXPECT_EQ(output.parent_path(), output_dir());
    // The name is an eight-digit and a six-digit group followed by a version 4 UUID, whose third
    // group begins with 4.
    EXPECT_TRUE(std::regex_match(
        output.filename().string(),
        std::regex(
            R"(voice-changer-\d{8}-\d{6}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\.wav)")))
        << output;
    EXPECT_EQ(test::read_file(output), audio);
}

TEST_F(VoiceChanger, FailedAnswersAreReportedAndSaveNothing) {
    // Only the 404 is retried, so it costs two requests and its single scripted answer has to
    // serve both. The other failures are final after one.
    const struct {
        std::vector<ScriptedResponse> answers;
        std::string error;
        std::size_t requests;
    } cases[] = {
        {{{.status = 404, .body = "still missing"}},
         "Voice Changer failed (404 Not Found): still missing",
         2},
        {{{.status = 500, .content_type = "text/plain", .body = "boom"}},
         "Voice Changer failed (500 Internal Server Error): boom",
         1},
        {{{.status = 200, .content_type = "audio/wav", .body = ""}},
         "Voice Changer returned empty audio.",
         1},
        {{{.status = 200, .content_type = "text/html", .body = "<html>not audio</html>"}},
         "Voice Changer returned audio that is not a WAV file.",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // A new server for each case starts its request count at zero.
        test::FakeHttpServer runtime;
        runtime.on("POST", kRoute, c.answers);
        home_.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(runtime.port()));
        EXPECT_EQ(convert().error(), c.error);
        EXPECT_EQ(runtime.requests("POST", kRoute).size(), c.requests);
        EXPECT_TRUE(wav_files(output_dir()).empty());
        EXPECT_EQ(core_.model_usage()->usage_count("openvoice"), 0u);
    }
    // Nothing listens on this port, so the connection itself fails instead of getting an HTTP
    // answer.
    home_.set_env("WIM_DAX_SPEECH_RUNTIME_PORT",
                  std::to_string(test::free_loopback_ports(1).front()));
    // The 404 case above has already recorded a restart, so the check has to be on the difference.
    const auto before = std::ranges::count(sidecar_->calls(), std::string("start locked"));
    const auto refused = convert();
    ASSERT_FALSE(refused.has_value());
    // Only the prefix is compared, because the rest describes the transport failure.
    EXPECT_TRUE(refused.error().starts_with("Voice Changer request failed after runtime restart: "))
        << refused.error();
    EXPECT_EQ(std::ranges::count(sidecar_->calls(), std::string("start locked")), before + 1)
        << "a refused connection restarts the runtime once";
}

TEST_F(VoiceChanger, ARecordingIsSavedFirstAndKeptWhateverTheOutcome) {
    EXPECT_EQ(
        call("convert_voice_recording", {{"wavBytes", json::array()}, {"profileId", profile_}})
            .error(),
        "No microphone audio was captured.");
    // An empty recording is refused before any folder is created.
    EXPECT_FALSE(fs::exists(output_dir()));

    const std::string recorded = test::read_file(speech_file());
    // Going through uint8_t keeps the numbers in 0 to 255. Where char is signed, a byte 0xFF would
    // otherwise become -1.
    const json bytes(std::vector<std::uint8_t>(recorded.begin(), recorded.end()));
    // The first conversion gets the 500; the later two both get the audio, the last answer being
    // reused.
    runtime_.on("POST", kRoute,
                std::vector<ScriptedResponse>{{.status = 500, .body = "boom"},
                                              {.content_type = "audio/wav", .body = wav_answer()}});
    EXPECT_EQ(
        call("convert_voice_recording", {{"wavBytes", bytes}, {"profileId", profile_}}).error(),
        "Voice Changer failed (500 Internal Server Error): boom");
    // The conversion failed, yet the recording remains, byte for byte.
    const auto sources = wav_files(output_dir() / "sources");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources[0].filename().string().starts_with("voice-changer-source-"));
    EXPECT_EQ(test::read_file(sources[0]), recorded);

    // Two conversions in the same second get names of their own.
    const auto first =
        call("convert_voice_recording", {{"wavBytes", bytes}, {"profileId", profile_}});
    ASSERT_TRUE(first.has_value()) << first.error();
    // This one converts source_, a file that already exists, so it adds an output but no entry
    // under "sources".
    const auto second = convert();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(fs::path((*first)["source_path"].get<std::string>()).parent_path(),
              output_dir() / "sources");
    EXPECT_NE((*first)["output_path"], (*second)["output_path"]);
    // Three conversions ran and the failed one left no output. The two recordings account for the
    // two sources.
    EXPECT_EQ(wav_files(output_dir()).size(), 2u);
    EXPECT_EQ(wav_files(output_dir() / "sources").size(), 2u);
}

}  // namespace
}  // namespace wim_dax::tts::commands
