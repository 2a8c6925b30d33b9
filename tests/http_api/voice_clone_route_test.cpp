// POST /v1/voice-clone/synthesize over a real server, a real settings file and a real profile
// store, with a speech manager that records the render it is handed.
#include "http_api/routes/voice_clone_route.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "recording_speech.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings_file_routes.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kPath = "/v1/voice-clone/synthesize";

// Each test starts from this one arrangement: a settings file with two presets, of which the
// second is active, a selection with a blank provider and no model, and one stored profile "abc"
// labelled "Grandma". The values differ between the presets and from the built-in defaults, so the
// preset a render receives shows which source it was built from. Requests go through `api.call`,
// and what the route handed on is read back from `speech`.
struct VoiceCloneRoute : test::SettingsFileRoutes {
    VoiceCloneRoute() {
        // The active preset is deliberately not the first one. Were it first, a lookup of the
        // active id and the fallback to the first preset would give the same result and the last
        // check of the path table would prove nothing.
        settings->update_settings([](settings::AppSettings& s) {
            settings::field::tts_voice_presets(s) = {{.id = "first",
                                                      .label = "First",
                                                      .provider_id = "kokoro",
                                                      .model_id = "kokoro-82m",
                                                      .voice_id = "af_bella"},
                                                     {.id = "active",
                                                      .label = "Active",
                                                      .provider_id = "chatterbox",
                                                      .model_id = "chatterbox-turbo",
                                                      .voice_id = "stored-voice",
                                                      .locale_snapshot = "de-DE",
                                                      .tuning = {.tempo_rate = 1.5f}}};
            settings::field::tts_active_preset_id(s) = "active";
            // A blank provider and an absent model leave the selection with nothing usable, so a
            // request that bypasses the active preset ends at the built-in "mlx_kitten_tts" and
            // "kitten-tts-nano-0.8".
            settings::field::selected_tts_provider_id(s) = "  ";
            settings::field::selected_tts_model_id(s).reset();
        });
        speech->render_answer = std::vector<std::filesystem::path>{"/cache/1.wav", "/cache/2.wav"};
        // The server shares `speech` with the fixture, so a test can change `render_answer` while
        // the server runs and read the recorded renders afterwards.
        api.serve_with(RouteState(api.loopback, settings, {}, {.speech = speech}));
        store_profile("abc", "Grandma");
        // The settings written above have already been announced. Clearing the events lets
        // `announced()` count just what a test's own requests write.
        api.events.clear();
    }
    // The assertion needs a function returning void, so the constructor calls this helper instead
    // of asserting itself. A failed save ends the helper, not the test that follows.
    void store_profile(const std::string& id, const std::string& label) {
        const auto dir = *tts::tts_profiles_dir() / id;
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(tts::save_voice_profile(dir, {.id = id, .label = label}));
    }
    // The one-off preset of the render `body` asked for.
    settings::TtsVoicePreset rendered_preset(const Json& body) {
        // The renders pile up over a test, so the count taken before the call proves that exactly
        // one was added and that the last entry belongs to this body.
        const auto before = speech->renders().size();
        const auto reply = api.call("POST", kPath, body.dump());
        EXPECT_EQ(reply.status, 200) << body.dump() << ": " << reply.body;
        const auto renders = speech->renders();
        // ASSERT macros cannot be used in a function that returns a value. ADD_FAILURE records the
        // failure and the empty preset lets a table go on with its next row.
        if (renders.size() != before + 1 || !renders.back().request.preset) {
            ADD_FAILURE() << "no render with a preset for " << body.dump();
            return {};
        }
        return *renders.back().request.preset;
    }

    std::shared_ptr<test::RecordingSpeech> speech = std::make_shared<test::RecordingSpeech>();
};

// Follows one request from the body to the recorded render. The text and the profile id are sent
// with surrounding blanks and must arrive trimmed: " abc " has to find the profile stored as
// "abc".
TEST_F(VoiceCloneRoute, TheRenderGetsTheTextTheOneOffPresetAndItsOwnThread) {
    const auto reply = api.call(
        "POST", kPath, Json{{"text", "  Read it to me. \n"}, {"profile_id", " abc "}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, R"({"status":"ok","output_paths":["/cache/1.wav","/cache/2.wav"]})");
    const auto renders = speech->renders();
    ASSERT_EQ(renders.size(), 1u);
    const auto& render = renders[0];
    EXPECT_EQ(render.request.text, "Read it to me.");
    EXPECT_EQ(render.request.trigger, "local_api_voice_clone");
    // The preset travels in the request by value and no id is passed, since the preset is not in
    // the settings and could not be looked up there.
    EXPECT_FALSE(render.request.preset_id);
    EXPECT_FALSE(render.cancel_set);
    // Linux keeps at most 15 characters of a thread name, and "http-api-voice-" is exactly 15, so
    // a longer name is seen cut off here.
    EXPECT_EQ(render.thread_name, "http-api-voice-") << "the name as the system keeps it";
    EXPECT_GE(render.stack_bytes, 64u * 1024 * 1024);
    ASSERT_TRUE(render.request.preset);
    const auto& preset = *render.request.preset;
    // The id is a fixed prefix and a random UUID: the 4 that opens the third group is the version,
    // and 8, 9, a or b opening the fourth is the variant.
    EXPECT_TRUE(std::regex_match(
        preset.id,
        std::regex(
            "local-api-clone-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << preset.id;
    // Neither provider nor model: the active preset's, with the profile's voice.
    EXPECT_EQ(preset.provider_id, "chatterbox");
    EXPECT_EQ(preset.model_id, "chatterbox-turbo");
    EXPECT_EQ(preset.voice_id, "stored-voice");
    EXPECT_EQ(preset.locale_snapshot, "de-DE");
    EXPECT_FLOAT_EQ(preset.tuning.tempo_rate, 1.5f);
    // With no label in the request the profile's label serves twice, as the label of the preset
    // and as the snapshot of the voice's name.
    EXPECT_EQ(preset.label, "Grandma");
    EXPECT_EQ(preset.voice_profile_id, "abc");
    EXPECT_EQ(preset.voice_label_snapshot, "Grandma");
    EXPECT_EQ(render.request.locale, "de-DE") << "the render's locale and voice are the preset's";
    EXPECT_EQ(render.request.voice_id, "stored-voice");

    // The preset lived for this call only.
    EXPECT_EQ(announced(), 0u);
    // The file is read back as well, because the one-off preset must neither join the two stored
    // ones nor take over as the active one.
    const auto file = stored();
    EXPECT_EQ(file["tts_active_preset_id"], "active");
    EXPECT_EQ(file["tts_voice_presets"].size(), 2u);
}

// There are two paths. A request with neither provider nor model builds on the active preset and
// inherits its voice, locale and tuning. Once either key holds a string, even an empty one, that
// base is dropped: missing ids come from the selection or the defaults, and voice, locale and
// tuning start afresh.
TEST_F(VoiceCloneRoute, ThePathTableChoosesProviderModelVoiceAndTuning) {
    const Json base{{"text", "Hi"}, {"profile_id", "abc"}};
    const struct {
        const char* name;
        Json changes;
        std::string provider;
        std::string model;
        // No value means that the render must carry no voice. For a row on the second path this
        // shows that "stored-voice" did not leak over from the active preset.
        std::optional<std::string> voice;
        std::optional<std::string> locale;
        // 1.5 can only come from the active preset and 1.0 is the default, so this one number
        // tells whether the stored tuning was taken. An empty tuning object in the request counts
        // as a tuning and gives 1.0.
        float tempo;
    } cases[] = {
        {"only a model, blank selected provider",
         {{"model_id", "m1"}},
         "mlx_kitten_tts",
         "m1",
         std::nullopt,
         std::nullopt,
         1.0f},
        {"only a provider, no selected model",
         {{"provider_id", " kokoro "}},
         "kokoro",
         "kitten-tts-nano-0.8",
         std::nullopt,
         std::nullopt,
         1.0f},
        {"a blank provider takes the second path",
         {{"provider_id", ""}},
         "mlx_kitten_tts",
         "kitten-tts-nano-0.8",
         std::nullopt,
         std::nullopt,
         1.0f},
        {"null ids are absent",
         {{"provider_id", nullptr}, {"model_id", nullptr}},
         "chatterbox",
         "chatterbox-turbo",
         "stored-voice",
         "de-DE",
         1.5f},
        {"request values beat the base",
         {{"voice_id", " v2 "}, {"locale", "fr-FR"}, {"tuning", Json::object()}},
         "chatterbox",
         "chatterbox-turbo",
         "v2",
         "fr-FR",
         1.0f},
        {"blank values beat nothing",
         {{"voice_id", "  "}, {"locale", ""}},
         "chatterbox",
         "chatterbox-turbo",
         "stored-voice",
         "de-DE",
         1.5f},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps the changes of one row out of the next. `update` writes
        // null values too, so the row with null ids really sends both keys.
        Json body = base;
        body.update(c.changes);
        const auto preset = rendered_preset(body);
        EXPECT_EQ(preset.provider_id, c.provider) << c.name;
        EXPECT_EQ(preset.model_id, c.model) << c.name;
        EXPECT_EQ(preset.voice_id, c.voice) << c.name;
        EXPECT_EQ(preset.locale_snapshot, c.locale) << c.name;
        EXPECT_FLOAT_EQ(preset.tuning.tempo_rate, c.tempo) << c.name;
        EXPECT_EQ(preset.voice_profile_id, "abc") << c.name;
    }
    // Now the selection is usable. The blank model id in the next request still chooses the second
    // path, so the result is "piper" and "piper-m" and not the active preset's chatterbox.
    settings->update_settings([](settings::AppSettings& s) {
        settings::field::selected_tts_provider_id(s) = " piper ";
        settings::field::selected_tts_model_id(s) = "piper-m";
    });
    const auto selected =
        rendered_preset(Json{{"text", "Hi"}, {"profile_id", "abc"}, {"model_id", " "}});
    EXPECT_EQ(selected.provider_id, "piper") << "the selection, trimmed";
    EXPECT_EQ(selected.model_id, "piper-m");

    // The body names neither id, so the route is back on the first path, and the active id "gone"
    // matches none of the stored presets.
    settings->update_settings(
        [](settings::AppSettings& s) { settings::field::tts_active_preset_id(s) = "gone"; });
    const auto first = rendered_preset(base);
    EXPECT_EQ(first.provider_id, "kokoro") << "an active id that names no preset: the first";
    EXPECT_EQ(first.voice_id, "af_bella");
}

// Numbers outside a range are moved to its nearest end instead of being refused: a tempo of 5
// becomes 2.0 and a repetition penalty of 0.1 becomes 0.5.
TEST_F(VoiceCloneRoute, TuningIsHeldInTheClonesRangesAndTheLabelComesFromTheRequest) {
    const auto preset = rendered_preset(Json{{"text", "Hi"},
                                             {"profile_id", "abc"},
                                             {"provider_id", "kokoro"},
                                             {"label", " Story voice "},
                                             {"tuning",
                                              {{"tempo_rate", 5},
                                               {"repetition_penalty", 0.1},
                                               {"exaggeration", 1.8},
                                               {"style_instructions", "  "}}}});
    EXPECT_FLOAT_EQ(preset.tuning.tempo_rate, 2.0f);
    EXPECT_FLOAT_EQ(preset.tuning.repetition_penalty, 0.5f);
    // 1.8 survives although the provider is kokoro. Creating a stored preset differs: there
    // exaggeration is held to 1 for kokoro.
    EXPECT_FLOAT_EQ(preset.tuning.exaggeration, 1.8f);
    EXPECT_FALSE(preset.tuning.style_instructions);
    EXPECT_EQ(preset.label, " Story voice ") << "the label as given";
    EXPECT_EQ(preset.voice_label_snapshot, "Grandma");

    const auto defaults =
        rendered_preset(Json{{"text", "Hi"}, {"profile_id", "abc"}, {"model_id", "m"}});
    EXPECT_EQ(defaults.tuning, settings::TtsVoiceTuningSettings{}) << "no tuning: the defaults";
}

// Several bodies carry a second, later fault, so the reply shows which check ran first: the token
// before the text, the blank text before the empty profile id, and the length before the profile
// id.
TEST_F(VoiceCloneRoute, RefusalsComeInTheirOrderAndRenderNothing) {
    const std::string longest(20'000, 'a');
    // A row holds its name, the body, whether the token is sent, the expected status and the exact
    // reply. Column 13 in the first one is the closing brace of the 13-character body.
    const test::PostCase cases[] = {
        {"no profile id", R"({"text":"Hi"})", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `profile_id` "
         "at line 1 column 13"},
        {"blank text, no token", R"({"text":" ","profile_id":"abc"})", false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"blank text", R"({"text":" \n ","profile_id":""})", true, 400,
         R"({"error":"Text is required."})"},
        {"20,001 characters", Json{{"text", longest + "a"}, {"profile_id", ""}}.dump(), true, 413,
         R"({"error":"Text is too large for voice clone synthesis."})"},
        {"blank profile", R"({"text":"Hi","profile_id":"  "})", true, 400,
         R"({"error":"profile_id is required."})"},
        {"the id is compared exactly", R"({"text":"Hi","profile_id":"ABC"})", true, 400,
         R"({"error":"Unknown voice profile 'ABC'."})"},
    };
    test::expect_post_replies(api, kPath, cases);
    // This has to stand before the request at the limit, which does render.
    EXPECT_TRUE(speech->renders().empty());

    const auto at_limit =
        api.call("POST", kPath, Json{{"text", longest}, {"profile_id", "abc"}}.dump());
    EXPECT_EQ(at_limit.status, 200) << "20,000 characters pass";

    // A folder without a metadata file makes the reading of all profiles fail, so even the intact
    // "abc" cannot be used. It is removed again below, as the following requests must get as far
    // as the speech manager.
    std::filesystem::create_directories(*tts::tts_profiles_dir() / "half-made");
    const auto unlisted = api.call("POST", kPath, R"({"text":"Hi","profile_id":"abc"})");
    EXPECT_EQ(unlisted.status, 400);
    EXPECT_TRUE(unlisted.body.starts_with(R"({"error":"Failed to read TTS profile metadata: )"))
        << unlisted.body;
    std::filesystem::remove(*tts::tts_profiles_dir() / "half-made");

    speech->render_answer = std::unexpected(std::string("Qwen3 TTS failed."));
    const auto failed = api.call("POST", kPath, R"({"text":"Hi","profile_id":"abc"})");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, R"({"error":"Qwen3 TTS failed."})");

    // Serving again without a speech manager, with the profile still stored and the body valid,
    // leaves the absent manager as the reason for the refusal.
    api.serve_with(RouteState(api.loopback, settings));
    const auto missing = api.call("POST", kPath, R"({"text":"Hi","profile_id":"abc"})");
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(missing.body, R"({"error":"TTS manager is unavailable."})");
}

}  // namespace
}  // namespace wim_dax::http_api
