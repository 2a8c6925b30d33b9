// GET /v1/tts/presets, POST /v1/tts/presets and POST /v1/tts/presets/active over a real server,
// a real settings file and a real profile store in a temporary data folder.
#include "http_api/routes/voice_preset_routes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <nlohmann/json.hpp>

#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings_file_routes.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::http_api {
namespace {

using Json = nlohmann::ordered_json;

// The smallest body a create accepts, with the changes laid over it. The update is shallow: a
// "tuning" in the changes replaces the whole object, and a key can be overwritten but not taken
// away.
Json preset_input(Json changes = Json::object()) {
    Json input{{"provider_id", "kokoro"}, {"model_id", "kokoro-82m"}, {"tuning", Json::object()}};
    input.update(changes);
    return input;
}

// Runs the routes against a settings file emptied of presets, so ids, order and counts in a test
// come from its own requests. `create` and `list` return the parsed replies, and the inherited
// `stored()` and `announced()` show what reached the file and how often it was written.
struct PresetRoutes : test::SettingsFileRoutes {
    PresetRoutes() {
        // A new store starts with the preset built from the selection; these tests start empty.
        settings->update_settings([](settings::AppSettings& s) {
            settings::field::tts_voice_presets(s).clear();
            settings::field::tts_active_preset_id(s).reset();
        });
        // Emptying the presets was itself a settings write, which must not be counted in the
        // tests.
        api.events.clear();
    }

    Json create(const Json& body) {
        const auto reply = api.call("POST", "/v1/tts/presets", body.dump());
        EXPECT_EQ(reply.status, 200) << body.dump() << ": " << reply.body;
        return Json::parse(reply.body);
    }
    // Not a pure read: the route may repair the stored presets while listing them, so the place of
    // a call matters where writes are counted.
    Json list() {
        const auto reply = api.call("GET", "/v1/tts/presets");
        EXPECT_EQ(reply.status, 200) << reply.body;
        return Json::parse(reply.body);
    }
    // Needed where a preset must outlive a listing, since the list drops presets whose profile
    // does not exist.
    void store_profile(const std::string& id) {
        const auto dir = *tts::tts_profiles_dir() / id;
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(tts::save_voice_profile(dir, {.id = id, .label = id}));
    }
};

// Two creates in both body forms, checked in the reply, in the list and in the file. The second
// must end up in front of the first and be the active one.
TEST_F(PresetRoutes, CreatesGoFirstAndBecomeActiveWithTheStoredForm) {
    EXPECT_EQ(list(), Json::array()) << "nothing stored";
    const auto first = create(preset_input({{"voice_id", "af_heart"}}));
    // The array form: the eight values in declared order, the tuning last.
    const auto second = create(Json::array({nullptr,
                                            " chatterbox ",
                                            "chatterbox-turbo",
                                            nullptr,
                                            nullptr,
                                            "  Bella  ",
                                            nullptr,
                                            {{"tempo_rate", 5}, {"exaggeration", 1.5}}}));
    EXPECT_EQ(announced(), 2u) << "each create writes the settings once";

    EXPECT_TRUE(std::regex_match(
        second["id"].get<std::string>(),
        std::regex(
            "tts-preset-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << second["id"];
    EXPECT_EQ(second["label"], "Bella");
    EXPECT_EQ(second["provider_id"], "chatterbox") << "stored trimmed";
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. The numbers are compared as doubles, so 0.7 must be written as 0.7 and not as the
    // widened float 0.699999988. The tempo of 5 is held to 2.0.
    EXPECT_EQ(second["tuning"], (Json{{"tempo_rate", 2.0},
                                      {"expressiveness", 0.5},
                                      {"exaggeration", 1.5},
                                      {"randomness", 0.7},
                                      {"guidance", 0.5},
                                      {"stability", 0.5},
                                      {"repetition_penalty", 1.2},
                                      {"style_instructions", nullptr},
                                      {"advanced_overrides", Json::object()}}))
        << "an empty tuning object takes the defaults, a chatterbox provider keeps 1.5";
    // This body had no label and no snapshot, so the voice id became the label.
    EXPECT_EQ(first["label"], "af_heart");

    const auto listed = list();
    EXPECT_EQ(ids(listed), (std::vector<std::string>{second["id"], first["id"]})) << "newest first";
    EXPECT_EQ(listed[0], second) << "the list holds the preset as the create answered it";
    const auto file = stored();
    // A create also moves the selection: the provider and the model of the new active preset are
    // copied into the separate selection fields.
    EXPECT_EQ(file["tts_active_preset_id"], second["id"]);
    EXPECT_EQ(file["selected_tts_provider_id"], "chatterbox");
    EXPECT_EQ(file["selected_tts_model_id"], "chatterbox-turbo");
}

// Without a label of its own a preset takes one from what the body does have. A snapshot wins over
// a voice id, a profile alone gives "Cloned Voice", and with none of these the trimmed model id is
// used.
TEST_F(PresetRoutes, TheCreateRulesOfLabelAndTuning) {
    const struct {
        const char* name;
        Json changes;
        std::string label;
        double exaggeration;
    } cases[] = {
        {"the trimmed model id", {{"model_id", " kokoro-82m "}}, "kokoro-82m", 0.5},
        {"a profile without a label", {{"voice_profile_id", "p"}}, "Cloned Voice", 0.5},
        {"the snapshot before the voice",
         {{"voice_label_snapshot", " Snap "}, {"voice_id", "af_bella"}},
         "Snap",
         0.5},
        {"exaggeration held to 1 for another provider",
         {{"tuning", {{"exaggeration", 1.5}}}},
         "kokoro-82m",
         1.0},
    };
    // The presets pile up in the store from row to row, which does no harm as each row looks only
    // at the reply to its own create.
    for (const auto& c : cases) {
        const auto preset = create(preset_input(c.changes));
        EXPECT_EQ(preset["label"], c.label) << c.name;
        EXPECT_FLOAT_EQ(preset["tuning"]["exaggeration"].get<float>(), c.exaggeration) << c.name;
    }
}

TEST_F(PresetRoutes, RefusalsComeInTheirOrderAndStoreNothing) {
    // The key has to be erased by hand, as `preset_input` can only add or overwrite.
    Json without_tuning = preset_input();
    without_tuning.erase("tuning");
    // The bodies with two faults fix the order: a missing token is reported before a blank
    // provider, and a blank provider before a blank model. Column 48 is the end of the body that
    // is left without the tuning.
    const test::PostCase cases[] = {
        {"no tuning", without_tuning.dump(), true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `tuning` at "
         "line 1 column 48"},
        {"blank provider, no token", preset_input({{"provider_id", " "}}).dump(), false, 401,
         R"({"error":"missing or invalid x-wim-dax-api-token"})"},
        {"blank provider and model", preset_input({{"provider_id", " "}, {"model_id", ""}}).dump(),
         true, 400, R"({"error":"A TTS provider is required for voice presets."})"},
        {"blank model", preset_input({{"model_id", "\t"}}).dump(), true, 400,
         R"({"error":"A TTS model is required for voice presets."})"},
    };
    test::expect_post_replies(api, "/v1/tts/presets", cases);
    const test::PostCase activations[] = {
        {"no preset id", "{}", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `preset_id` at "
         "line 1 column 2"},
        {"unknown id", R"({"preset_id":"nope"})", true, 400,
         R"({"error":"Unknown voice preset 'nope'."})"},
    };
    test::expect_post_replies(api, "/v1/tts/presets/active", activations);
    // No write took place at all, so a refusal is decided before the settings are touched and does
    // not merely write them back unchanged.
    EXPECT_EQ(announced(), 0u);
    EXPECT_TRUE(stored()["tts_voice_presets"].empty());
}

// After the two creates the second preset is active, so activating the first is a real change and
// activating it once more is not.
TEST_F(PresetRoutes, ActivateComparesTheIdAsSentAndAlwaysWrites) {
    const auto first = create(preset_input({{"voice_id", "one"}}));
    const auto second = create(preset_input({{"voice_id", "two"}}));
    const std::string first_id = first["id"];

    // Unlike the provider and the model of a create, this id is not trimmed: one trailing space
    // makes it unknown, and the message quotes it with the space.
    const auto spaced =
        api.call("POST", "/v1/tts/presets/active", Json{{"preset_id", first_id + " "}}.dump());
    EXPECT_EQ(spaced.status, 400);
    EXPECT_EQ(spaced.body, Json({{"error", "Unknown voice preset '" + first_id + " '."}}).dump());

    // The creates have written too. From here the count covers the two activations that follow,
    // one in the array form and one in the object form.
    api.events.clear();
    const auto moved = api.call("POST", "/v1/tts/presets/active", Json::array({first_id}).dump());
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(Json::parse(moved.body), first);
    EXPECT_EQ(stored()["tts_active_preset_id"], first_id);
    // Activation carries the preset's voice into the selection, as a create does with the provider
    // and the model.
    EXPECT_EQ(stored()["selected_tts_voice_id"], "one");

    const auto again =
        api.call("POST", "/v1/tts/presets/active", Json{{"preset_id", first_id}}.dump());
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(announced(), 2u) << "activating the active preset writes again";
    EXPECT_EQ(ids(list()), (std::vector<std::string>{second["id"], first_id}))
        << "activating leaves the order";
}

// Of three presets one is sound, one names a profile that was not stored and one names a retired
// model. All three creates succeed, so it is the listing that sorts them out.
TEST_F(PresetRoutes, TheListDropsPresetsOfDeletedProfilesAndRetiredModelsOnce) {
    store_profile("kept");
    const auto cloned = create(preset_input({{"voice_profile_id", "kept"}}));
    const auto orphan = create(preset_input({{"voice_profile_id", "gone"}}));
    // Created last so that it is the active preset. Dropping it forces the repair to choose a new
    // active one as well.
    const auto retired = create(preset_input({{"model_id", "qwen3-tts-0.6b"}}));
    EXPECT_EQ(stored()["tts_active_preset_id"], retired["id"]);
    api.events.clear();

    const auto listed = list();
    EXPECT_EQ(ids(listed), (std::vector<std::string>{cloned["id"]}));
    // Two presets went and the active id moved, all in a single write.
    EXPECT_EQ(announced(), 1u) << "the repair is written once";
    const auto file = stored();
    EXPECT_EQ(file["tts_voice_presets"].size(), 1u);
    EXPECT_EQ(file["tts_active_preset_id"], cloned["id"]) << "the active preset was replaced";
    // The selection follows the replacement, so its model and profile no longer point at what was
    // dropped.
    EXPECT_EQ(file["selected_tts_model_id"], "kokoro-82m");
    EXPECT_EQ(file["selected_tts_profile_id"], "kept");

    // A second listing finds a consistent store. If it wrote each time, every read would announce
    // a settings change.
    EXPECT_EQ(list(), listed);
    EXPECT_EQ(announced(), 1u) << "nothing left to repair, nothing written";
}

TEST_F(PresetRoutes, TheTokenComesFirstAndTheSettingsMustBeThere) {
    EXPECT_EQ(test::send("GET", api.url("/v1/tts/presets")).status, 401);
    // An empty settings pointer in the route state. The create below sends a valid body, so its
    // 503 comes from the settings and not from the input.
    api.serve_with(RouteState(api.loopback, {}));
    const auto listed = api.call("GET", "/v1/tts/presets");
    EXPECT_EQ(listed.status, 503);
    EXPECT_EQ(listed.body, R"({"error":"The settings are unavailable."})");
    const auto created = api.call("POST", "/v1/tts/presets", preset_input().dump());
    EXPECT_EQ(created.status, 503);
}

}  // namespace
}  // namespace wim_dax::http_api
