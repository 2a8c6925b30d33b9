// POST /v1/voice-changer/convert over a real server, against a fake speech runtime on the
// runtime port and a supervisor that records its restarts; the profile store is real.
#include "http_api/routes/voice_changer_route.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "core/storage/storage_paths.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"
#include "tts/commands/recording_sidecar.h"
#include "tts/commands/speech_core_fake.h"
#include "tts/commands/voice_profile_commands.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using wim_dax::test::ScriptedResponse;

constexpr const char* kPath = "/v1/voice-changer/convert";
// The route on the fake runtime that the server under test calls, as opposed to kPath, which the
// tests call.
constexpr const char* kRuntimeRoute = "/v1/audio/voice-conversion";

// Builds the whole expected body, so a comparison with it also rejects extra members.
std::string error_body(std::string_view text) {
    return Json{{"error", text}}.dump();
}

// Sets up a complete conversion: a profile with a voice sample, a source recording, and an API
// server whose speech core talks to the fake runtime and reports to a recording sidecar. A test
// scripts the runtime's answers, calls convert(), then checks the reply, the posted request, the
// sidecar's calls and the output folder.
struct VoiceChangerRoute : ::testing::Test {
    VoiceChangerRoute() {
        // The port is handed over through the environment. The failure test changes it between
        // conversions without serving again, so the value has to be looked up after the server has
        // started.
        home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(runtime.port()));
        core->set_sidecar(sidecar);
        api.serve_with(RouteState(api.loopback, {}, {}, {.speech_commands = core}));
        const auto created = tts::commands::create_tts_voice_profile("Anna", std::nullopt, "Hi.");
        EXPECT_TRUE(created.has_value());
        profile = created->id;
        const auto speech = wim_dax::test::speech_file("Say it in her voice.");
        // The sample is what makes the profile usable: a profile without reference audio is
        // refused with 409.
        EXPECT_TRUE(
            tts::commands::import_tts_voice_profile_sample(*core, profile, speech.string(), "Hi."));
        source = home.root() / "take.wav";
        fs::copy_file(speech, source);
    }

    // The defaults form a valid request, and update() lets a case add members or replace these
    // two. For example {"tau", 5} is added beside them, while {"profile_id", ".."} takes the place
    // of the real id.
    test::Reply convert(Json more = Json::object()) {
        Json body{{"source_path", source.string()}, {"profile_id", profile}};
        body.update(more);
        return api.call("POST", kPath, body.dump());
    }

    static fs::path output_dir() { return *core::app_data_dir() / "voice-changer"; }
    static std::size_t outputs() {
        std::error_code error;
        std::size_t count = 0;
        // With the error_code overload a missing folder gives an empty range instead of an
        // exception, so the count is 0 before any conversion has created it.
        for (const auto& entry : fs::directory_iterator(output_dir(), error)) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }
    std::size_t restarts() {
        // The sidecar also records calls such as "ensure"; counting this one entry keeps those out
        // of the number of restarts.
        return std::ranges::count(sidecar->calls(), std::string("start locked"));
    }

    // Members are initialised in the order they are declared, before the constructor body runs.
    // The settings need home and api, and the core needs the settings, so moving them would use
    // objects that do not exist yet.
    wim_dax::test::TempHome home;
    wim_dax::test::FakeHttpServer runtime;
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(home.data_dir());
    std::shared_ptr<tts::commands::FakeSpeechCore> core =
        std::make_shared<tts::commands::FakeSpeechCore>(*settings);
    std::shared_ptr<tts::commands::RecordingSidecar> sidecar =
        std::make_shared<tts::commands::RecordingSidecar>();
    std::string profile;
    fs::path source;
    // The bytes the fake runtime returns as its result; they come from a different text than the
    // source recording, and stored files are compared with them.
    const std::string converted =
        wim_dax::test::read_file(wim_dax::test::speech_file("Converted."));
};

TEST_F(VoiceChangerRoute, TheTargetAndStrengthArePostedAndTheAnswerIsStored) {
    runtime.on("POST", kRuntimeRoute,
               ScriptedResponse{.content_type = "audio/wav", .body = converted});
    // The strength is clamped to 0 to 1, so 5 is posted as 1.0 and -2 as 0.0. Missing or null
    // gives 0.3, which reads 0.30000001192092896 after passing through a float. Blank ids count as
    // absent. A model alone determines its provider, as "chatterbox-turbo" does, and a provider
    // alone uses the model of the same name.
    const struct {
        Json body;
        std::string provider;
        std::string model;
        double tau;
    } cases[] = {
        {Json::object(), "openvoice", "openvoice", 0.30000001192092896},
        {{{"provider_id", "chatterbox"}, {"tau", 5}}, "chatterbox", "chatterbox", 1.0},
        {{{"model_id", "chatterbox-turbo"}, {"tau", -2}}, "chatterbox", "chatterbox-turbo", 0.0},
        {{{"provider_id", "  "}, {"model_id", " chatterbox-multilingual "}, {"tau", nullptr}},
         "chatterbox",
         "chatterbox-multilingual",
         0.30000001192092896},
        {{{"provider_id", ""}, {"model_id", ""}}, "openvoice", "openvoice", 0.30000001192092896},
    };
    // The name is a date, a time and a random version 4 UUID, whose third group starts with 4.
    // regex_match has to cover the entire name, so nothing may precede or follow it.
    const std::regex name(
        R"(voice-changer-\d{8}-\d{6}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\.wav)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const auto reply = convert(c.body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto answer = Json::parse(reply.body);
        // The name cannot be predicted, so it is taken from the answer first and its folder, form
        // and contents are checked separately.
        const fs::path output = answer["output_path"].get<std::string>();
        // ordered_json holds its members in sequence, so this comparison fixes the order of the
        // keys too.
        EXPECT_EQ(answer, (Json{{"source_path", source.string()},
                                {"output_path", output.string()},
                                {"target_profile_label", "Anna"},
                                {"provider_id", c.provider},
                                {"model_id", c.model}}));
        EXPECT_EQ(output.parent_path(), output_dir());
        EXPECT_TRUE(std::regex_match(output.filename().string(), name)) << output;
        EXPECT_EQ(wim_dax::test::read_file(output), converted);
        // The runtime keeps the requests of earlier cases, so the last one belongs to this
        // conversion. It carries the path of the source audio, not the audio itself.
        const auto posted = Json::parse(runtime.requests("POST", kRuntimeRoute).back().body);
        EXPECT_EQ(posted, (Json{{"source_audio_path", source.string()},
                                {"provider_id", c.provider},
                                {"model", c.model},
                                {"profile_id", profile},
                                {"tau", c.tau}}));
    }
    // The path is trimmed before the file is looked for.
    const auto padded = convert({{"source_path", "  " + source.string() + "\n"}});
    ASSERT_EQ(padded.status, 200) << padded.body;
    EXPECT_EQ(Json::parse(padded.body)["source_path"], source.string());
    // None of the successful conversions may have restarted the runtime.
    EXPECT_EQ(restarts(), 0u);
}

TEST_F(VoiceChangerRoute, RefusalsComeBeforeTheRuntimeIsAsked) {
    // The runtime is ready to succeed, so a request that slipped past the checks would show up as
    // a 200 and a recorded call.
    runtime.on("POST", kRuntimeRoute,
               ScriptedResponse{.content_type = "audio/wav", .body = converted});
    const fs::path dir = home.root() / "sources";
    // A folder with a .wav name: the right ending is not enough, as the source has to be a regular
    // file.
    fs::create_directories(dir / "folder.wav");
    // Opening a pipe without a writer for reading would block, so it has to be refused by its file
    // type. "/dev/zero" below is a similar trap, since reading it has no end.
    ASSERT_EQ(::mkfifo((dir / "x.wav").c_str(), 0600), 0);
    fs::copy_file(source, dir / "take.mp3");
    // A profile with a recording outside the store, which no id may reach.
    const fs::path outside = tts::tts_profiles_dir()->parent_path() / "x";
    fs::create_directories(outside);
    // This profile is complete, with a recording beside it, so "../x" can be refused because of
    // the id alone and not because something is lacking there.
    ASSERT_TRUE(tts::save_voice_profile(
        outside, {.id = "x", .label = "Outside", .reference_audio_file_name = "reference.wav"}));
    fs::copy_file(source, outside / "reference.wav");
    const auto bare = tts::commands::create_tts_voice_profile("Bare", std::nullopt, std::nullopt);
    ASSERT_TRUE(bare.has_value());
    const auto not_found = [](const fs::path& path) {
        return "Source audio file not found: " + path.string();
    };
    // The order of the checks shows in the first two rows: "gone.mp3" is reported as not found
    // although its ending is wrong too, and the ending matters once the file exists. The provider
    // and model are each accepted elsewhere, but not as this pair.
    const struct {
        Json body;
        std::string error;
    } cases[] = {
        {{{"source_path", (dir / "gone.mp3").string()}}, not_found(dir / "gone.mp3")},
        {{{"source_path", (dir / "take.mp3").string()}},
         "Voice Changer currently accepts WAV source audio."},
        {{{"source_path", (dir / "folder.wav").string()}}, not_found(dir / "folder.wav")},
        {{{"source_path", (dir / "x.wav").string()}}, not_found(dir / "x.wav")},
        {{{"source_path", "/dev/zero"}}, not_found("/dev/zero")},
        {{{"provider_id", "openvoice"}, {"model_id", "chatterbox"}},
         "openvoice/chatterbox does not support Voice Changer audio conversion."},
        {{{"profile_id", "../x"}}, "Voice profile not found."},
        {{{"profile_id", "a/b"}}, "Voice profile not found."},
        {{{"profile_id", "."}}, "Voice profile not found."},
        {{{"profile_id", ".."}}, "Voice profile not found."},
        {{{"profile_id", "nobody"}}, "Voice profile not found."},
        {{{"profile_id", bare->id}}, "Voice profile 'Bare' does not have reference audio yet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const auto reply = convert(c.body);
        // The expected status follows from the message: 404 for an unknown profile, 409 for one
        // without a recording, and 400 for a bad source or model.
        const int status = c.error == "Voice profile not found."                     ? 404
                           : c.error.ends_with("does not have reference audio yet.") ? 409
                                                                                     : 400;
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, error_body(c.error));
    }
    const std::string valid =
        Json{{"source_path", source.string()}, {"profile_id", profile}}.dump();
    // The flag in each row says whether the token is sent. The reported column is the length of
    // the body in both 422 rows: "take.wav" with its two quotes makes 10.
    const test::PostCase frame[] = {
        {"no profile", Json{{"source_path", source.string()}}.dump(), true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `profile_id` "
         "at line 1 column " +
             std::to_string(Json{{"source_path", source.string()}}.dump().size())},
        {"a string", R"("take.wav")", true, 422,
         "Failed to deserialize the JSON body into the target type: invalid type: string "
         "\"take.wav\", expected struct VoiceChangerConvertApiRequest at line 1 column 10"},
        {"no token", valid, false, 401, error_body("missing or invalid x-wim-dax-api-token")},
    };
    test::expect_post_replies(api, kPath, frame);
    // Checked after both tables: no refusal may have reached the runtime, or even asked the
    // sidecar to ensure that it runs.
    EXPECT_TRUE(runtime.requests().empty());
    EXPECT_TRUE(sidecar->calls().empty());
    EXPECT_EQ(outputs(), 0u);

    // Serves the routes again without speech commands. The request is the valid default one, so
    // the 500 can come from nothing but the missing manager.
    api.serve_with(RouteState(api.loopback, {}));
    const auto without = convert();
    EXPECT_EQ(without.status, 500);
    EXPECT_EQ(without.body, error_body("Speech runtime manager is not available."));
}

TEST_F(VoiceChangerRoute, ADroppedConnectionRestartsTheRuntimeOnceBeforeTheRetry) {
    // The first answer declares the full length but sends 100 bytes, which the client sees as a
    // connection lost in the middle of the body. The second answer is complete and serves the
    // retry.
    runtime.on("POST", kRuntimeRoute,
               std::vector<ScriptedResponse>{{.content_type = "audio/wav",
                                              .body = converted.substr(0, 100),
                                              .declared_length = converted.size()},
                                             {.content_type = "audio/wav", .body = converted}});
    const auto reply = convert();
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(restarts(), 1u);
    // The runtime is ensured before the first request, and the restart follows when that request
    // breaks off.
    EXPECT_EQ(sidecar->calls().front(), "ensure");
    EXPECT_EQ(runtime.requests("POST", kRuntimeRoute).size(), 2u);
    // The stored file must be the whole second answer, with nothing kept from the 100 bytes of the
    // first.
    EXPECT_EQ(wim_dax::test::read_file(Json::parse(reply.body)["output_path"].get<std::string>()),
              converted);
}

TEST_F(VoiceChangerRoute, TheRuntimesFailuresAreAnsweredAndSaveNothing) {
    // An answer that arrives whole is final, even a 500 or an empty 200: one request and no
    // restart. A broken connection earns one restart and one more request, and then the conversion
    // gives up. The runtime's text is trimmed, and an empty one is replaced by a fixed phrase.
    const struct {
        std::vector<ScriptedResponse> answers;
        std::string error;
        std::size_t requests;
        std::size_t restarts;
    } cases[] = {
        {{{.status = 500, .content_type = "text/plain", .body = " model crashed \n"}},
         "Voice Changer failed (500 Internal Server Error): model crashed",
         1,
         0},
        {{{.status = 503, .content_type = "text/plain", .body = ""}},
         "Voice Changer failed (503 Service Unavailable): No error detail returned.",
         1,
         0},
        {{{.content_type = "audio/wav", .body = ""}}, "Voice Changer returned empty audio.", 1, 0},
        {{{.body = "x", .declared_length = 10}, {.body = "x", .declared_length = 10}},
         "Voice Changer request failed after runtime restart: ",
         2,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // A new server for each case starts with its own script and no recorded requests, so the
        // request count needs no baseline.
        wim_dax::test::FakeHttpServer failing;
        failing.on("POST", kRuntimeRoute, c.answers);
        home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT", std::to_string(failing.port()));
        // The sidecar is shared by the cases, so restarts are measured as a difference.
        const auto before = restarts();
        const auto reply = convert();
        EXPECT_EQ(reply.status, 500);
        const auto error = Json::parse(reply.body)["error"].get<std::string>();
        // The last case gives just the beginning of its message, because the detail after it
        // depends on the transport error.
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        EXPECT_EQ(failing.requests("POST", kRuntimeRoute).size(), c.requests);
        EXPECT_EQ(restarts() - before, c.restarts);
    }
    EXPECT_EQ(outputs(), 0u);
}

}  // namespace
}  // namespace wim_dax::http_api
