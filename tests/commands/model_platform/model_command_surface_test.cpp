// The model commands as the pages call them: by name, with camelCase arguments.
#include "commands/model_platform/model_command_surface.h"

#include <gtest/gtest.h>

#include "models/tts_fixture.h"
#include "settings/settings_copy.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Every name the registration test looks for. A command that is renamed or dropped from the
// surface fails there by name.
const std::vector<std::string> kCommands = {"get_available_models",
                                            "get_model_info",
                                            "get_model_platform_overview",
                                            "get_model_platform_overview_json",
                                            "download_model",
                                            "delete_model",
                                            "cancel_download",
                                            "set_stt_platform_selection",
                                            "set_tts_platform_selection",
                                            "download_tts_hf_model",
                                            "cancel_artifact_download",
                                            "delete_tts_hf_model",
                                            "set_active_model",
                                            "get_current_model",
                                            "get_transcription_model_status",
                                            "is_model_loading",
                                            "has_any_models_available",
                                            "has_any_models_or_downloads"};

// A call and the text it is answered with.
struct Refusal {
    std::string name;
    Json arguments;
    // The full text where a test compares for equality, and only its beginning in the bad-argument
    // test.
    std::string error;
};

class ModelCommandSurface : public ::testing::Test {
protected:
    // Leaves one downloaded and selected model, medium.en, for the commands to act on. Both event
    // recorders are cleared after that setup, so whatever a test finds in them came from its own
    // calls. Registration has to succeed before call() is of any use.
    void SetUp() override {
        fixture_.base.place_file("ggml-medium.en.bin");
        fixture_.base.select("medium.en");
        fixture_.events().clear();
        model_events().clear();
        ASSERT_TRUE(
            commands::model_platform::register_model_commands(dispatcher_, fixture_.services()));
    }
    // The fixture has two recorders: this one receives the model events such as "model-deleted",
    // and fixture_.events() is a separate one. Tests that expect silence have to check both.
    test::EventRecorder& model_events() { return fixture_.base.harness.events; }
    platform::CommandResult call(const std::string& name, Json arguments = Json::object()) {
        return dispatcher_.invoke(name, "main", arguments);
    }

    // Declared before the dispatcher so that it is destroyed after it: the registered handlers
    // work on objects that come from this fixture.
    testing::TtsFixture fixture_;
    platform::CommandDispatcher dispatcher_;
};

TEST_F(ModelCommandSurface, AllEighteenAreRegisteredOnce) {
    for (const auto& name : kCommands) {
        EXPECT_TRUE(dispatcher_.contains(name)) << name;
    }
    // The names are taken by the registration in SetUp, so a second attempt on the same dispatcher
    // reports failure instead of passing unnoticed.
    EXPECT_FALSE(
        commands::model_platform::register_model_commands(dispatcher_, fixture_.services()));
}

TEST_F(ModelCommandSurface, CommandsReachTheirWorkByName) {
    // The rows run in order on one fixture and depend on each other. The transcription status is
    // null before set_active_model and "medium.en" after it, and delete_model comes last because
    // it removes the model that the earlier rows use. An unknown id given to get_model_info is
    // answered with null, not an error. The count of 42 pins the list of models, so changing that
    // list means changing the number.
    const struct {
        std::string name;
        Json arguments;
        // A predicate instead of a fixed value, because the overview answers are large and only a
        // few of their properties are of interest here.
        std::function<bool(const nlohmann::ordered_json&)> expected;
    } cases[] = {
        {"get_current_model", {}, [](const auto& j) { return j == "medium.en"; }},
        {"get_model_info",
         {{"modelId", "medium.en"}},
         [](const auto& j) { return j["id"] == "medium.en" && j["is_downloaded"] == true; }},
        {"get_model_info", {{"modelId", "nope"}}, [](const auto& j) { return j.is_null(); }},
        {"get_available_models", {}, [](const auto& j) { return j.size() == 42u; }},
        {"has_any_models_available", {}, [](const auto& j) { return j == true; }},
        {"has_any_models_or_downloads", {}, [](const auto& j) { return j == true; }},
        {"get_transcription_model_status", {}, [](const auto& j) { return j.is_null(); }},
        {"is_model_loading", {}, [](const auto& j) { return j.is_boolean(); }},
        {"set_active_model", {{"modelId", "medium.en"}}, [](const auto& j) { return j.is_null(); }},
        {"get_transcription_model_status", {}, [](const auto& j) { return j == "medium.en"; }},
        {"set_stt_platform_selection",
         {{"providerId", "stt_whisper"}, {"modelId", "medium.en"}},
         [](const auto& j) { return j.is_null(); }},
        {"get_model_platform_overview",
         {},
         [](const auto& j) { return j.contains("tts") && j["selection"].is_object(); }},
        {"get_model_platform_overview_json",
         {},
         [](const auto& j) {
             // The word "template" is needed because the type of j depends on the lambda's
             // parameter. The answer is one JSON string holding the text of an object, where the
             // command without "_json" returns the object itself.
             return j.is_string() && j.template get<std::string>().starts_with("{");
         }},
        {"cancel_download", {{"modelId", "medium.en"}}, [](const auto& j) { return j.is_null(); }},
        {"delete_tts_hf_model",
         {{"repoId", "owner/name"}},
         [](const auto& j) { return j.is_null(); }},
        {"delete_model", {{"modelId", "medium.en"}}, [](const auto& j) { return j.is_null(); }},
    };
    for (const auto& c : cases) {
        // Rows written with {} pass a JSON null, not an empty object, so commands without
        // parameters have to accept null as well.
        const auto answer = call(c.name, c.arguments);
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        EXPECT_TRUE(c.expected(*answer)) << c.name << " answered " << answer->dump();
    }
    // No row started a download, yet cancelling one for medium.en still announces it, exactly
    // once.
    EXPECT_EQ(model_events().count("model-download-cancelled"), 1u);
    EXPECT_EQ(model_events().count("model-deleted"), 1u);

    // These arguments have the right names and types, so they get past decoding and are refused by
    // the work itself. The null modelId for TTS is accepted as "no model", and the complaint is
    // about the provider. The texts are compared whole.
    const Refusal failures[] = {
        {"download_model", {{"modelId", "nope"}}, "Model not found: nope"},
        {"set_tts_platform_selection",
         {{"providerId", "nope"}, {"modelId", nullptr}},
         "Unknown TTS provider 'nope'"},
        {"download_tts_hf_model", {{"repoId", ""}}, "Invalid HF repo id ''"},
    };
    for (const auto& c : failures) {
        const auto answer = call(c.name, c.arguments);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error);
    }
}

TEST_F(ModelCommandSurface, BadArgumentsAreRefusedBeforeAnyWork) {
    // Three kinds of fault: a key that is absent, a key spelled in snake_case, which counts as
    // absent, and a value of the wrong type. Null is a wrong type for set_active_model, whose
    // modelId is required. Entries ending in ": " give only the beginning, as the conversion's own
    // message follows.
    const Refusal cases[] = {
        {"delete_model", Json::object(),
         "invalid args `modelId` for command `delete_model`: command delete_model missing required "
         "key modelId"},
        {"delete_model",
         {{"model_id", "medium.en"}},
         "invalid args `modelId` for command `delete_model`: command delete_model missing required "
         "key modelId"},
        {"delete_model", {{"modelId", 5}}, "invalid args `modelId` for command `delete_model`: "},
        {"set_active_model",
         {{"modelId", nullptr}},
         "invalid args `modelId` for command `set_active_model`: "},
        {"set_stt_platform_selection",
         {{"modelId", "medium.en"}},
         "invalid args `providerId` for command `set_stt_platform_selection`: command "
         "set_stt_platform_selection missing required key providerId"},
        {"set_tts_platform_selection",
         {{"providerId", "system_builtin"}, {"modelId", 3}},
         "invalid args `modelId` for command `set_tts_platform_selection`: "},
        {"download_tts_hf_model",
         {{"repoId", true}},
         "invalid args `repoId` for command `download_tts_hf_model`: "},
        {"cancel_artifact_download",
         {{"domain", "tts"}},
         "invalid args `artifactId` for command `cancel_artifact_download`: command "
         "cancel_artifact_download missing required key artifactId"},
        {"delete_tts_hf_model", Json::object(),
         "invalid args `repoId` for command `delete_tts_hf_model`: command delete_tts_hf_model "
         "missing required key repoId"},
    };
    // Taken before the loop, so that a refused selection that still wrote a setting shows up as a
    // difference afterwards.
    const auto before = settings::read_copy(fixture_.settings());
    for (const auto& c : cases) {
        const auto answer = call(c.name, c.arguments);
        ASSERT_FALSE(answer) << c.name << " " << c.arguments;
        // A prefix match, because the wrong-type rows do not spell out the end of the message.
        EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
    }
    // Each check stands for an effect that one of the refused commands would have had: an event, a
    // model load, a removed file or a changed setting.
    EXPECT_TRUE(fixture_.events().events().empty());
    EXPECT_TRUE(model_events().events().empty());
    EXPECT_TRUE(fixture_.base.transcription->loads().empty());
    // Three of the rows call delete_model, and the one with the misspelled key even names this
    // model.
    EXPECT_TRUE(fs::exists(fixture_.base.harness.stt_dir() / "ggml-medium.en.bin"));
    EXPECT_EQ(settings::read_copy(fixture_.settings()), before);
}

TEST(ModelCommandSurfaceState, AMissingSharedObjectIsNamed) {
    testing::TtsFixture fixture;
    auto services = fixture.services();
    // Only this copy of the services loses its pointers, before registration. Registering still
    // succeeds, so an absent object is noticed when a command that needs it is called.
    services.models.reset();
    services.tts.reset();
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(commands::model_platform::register_model_commands(dispatcher, services));
    // The arguments are valid in both rows, which leaves the absent object as the only reason to
    // refuse. The message gives the field and the command.
    const Refusal cases[] = {
        {"get_available_models", Json::object(),
         "state not managed for field `modelManager` on command `get_available_models`"},
        {"delete_tts_hf_model",
         {{"repoId", "a/b"}},
         "state not managed for field `ttsManager` on command `delete_tts_hf_model`"},
    };
    for (const auto& c : cases) {
        const auto answer = dispatcher.invoke(c.name, "main", c.arguments);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
    }
    // Neither of the two removed objects is needed here, so one missing object must not disable
    // the whole surface.
    const auto current = dispatcher.invoke("get_current_model", "main", Json::object());
    ASSERT_TRUE(current) << "the settings alone are enough";
}

}  // namespace
}  // namespace wim_dax::models
