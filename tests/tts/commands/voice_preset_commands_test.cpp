// The voice preset commands and the repair of the preset list, on a real settings store, called
// through the command router as the preset editor calls them.
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/setting_commands_fixture.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "speech_core_fake.h"
#include "tts/commands/tts_commands.h"

namespace wim_dax::tts::commands {
namespace {

using nlohmann::json;

json tuning(json changes = json::object()) {
    json t{{"tempo_rate", 1.0},
           {"expressiveness", 0.5},
           {"exaggeration", 0.5},
           {"randomness", 0.7},
           {"guidance", 0.5},
           {"stability", 0.5},
           {"repetition_penalty", 1.2},
           {"style_instructions", nullptr},
           {"advanced_overrides", json::object()}};
    t.update(changes);
    return t;
}

json input(json changes = json::object()) {
    json i{{"provider_id", "kokoro"}, {"model_id", "kokoro-82m"}, {"tuning", tuning()}};
    i.update(changes);
    return i;
}

settings::TtsVoicePreset saved(std::string id, std::string model = "kokoro-82m",
                               std::optional<std::string> profile = std::nullopt) {
    return {.id = std::move(id),
            .label = "Saved",
            .provider_id = "kokoro",
            .model_id = model,
            .voice_id = "v-" + model,
            .voice_profile_id = profile};
}

class PresetCommandsTest : public ::wim_dax::commands::test::SettingCommandsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_tts_commands(dispatcher_, core_, settings_, events_,
                                          std::make_shared<threads::TaskGroup>())
                        .has_value());
        core_.set_profile_ids(std::vector<std::string>{"prof-a"});
        // A new store starts with the preset built from the selection.
        change([](settings::AppSettings& s) {
            settings::field::tts_voice_presets(s).clear();
            settings::field::tts_active_preset_id(s).reset();
        });
    }
    FakeSpeechCore core_{settings_};
};

using VoicePresetCommands = PresetCommandsTest;
using PresetRepair = PresetCommandsTest;

TEST_F(VoicePresetCommands, CreateBuildsTheStoredPresetFromTheInput) {
    const struct {
        json input;
        std::string label;
        json tuning_expected;  // the members checked
    } cases[] = {
        {input({{"model_id", " kokoro-82m "}}), "kokoro-82m", {{"tempo_rate", 1.0}}},
        {input({{"voice_profile_id", "prof-a"}}), "Cloned Voice", json::object()},
        {input({{"voice_label_snapshot", "  Bella  "}, {"voice_id", "af_bella"}}), "Bella",
         json::object()},
        {input({{"label", "   "}, {"voice_id", "af_bella"}}), "af_bella", json::object()},
        {input({{"tuning", tuning({{"tempo_rate", 0.1},
                                   {"repetition_penalty", 0.5},
                                   {"exaggeration", 1.5},
                                   {"style_instructions", "  "}})}}),
         "kokoro-82m",
         {{"tempo_rate", 0.5},
          {"repetition_penalty", 1.0},
          {"exaggeration", 1.0},
          {"style_instructions", nullptr}}},
        {input({{"provider_id", "chatterbox"},
                {"tuning",
                 tuning({{"tempo_rate", 3}, {"repetition_penalty", 5}, {"exaggeration", 1.5}})}}),
         "kokoro-82m",
         {{"tempo_rate", 2.0}, {"repetition_penalty", 3.0}, {"exaggeration", 1.5}}},
    };
    const std::regex id_form(
        "tts-preset-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.dump());
        const auto preset = ok("create_tts_voice_preset", {{"input", c.input}});
        std::vector<std::string> keys;
        for (const auto& [key, value] : preset.items()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"id", "label", "provider_id", "model_id", "voice_id",
                                            "voice_profile_id", "voice_label_snapshot",
                                            "locale_snapshot", "tuning"}));
        EXPECT_TRUE(std::regex_match(preset["id"].get<std::string>(), id_form)) << preset["id"];
        EXPECT_EQ(preset["label"], c.label);
        for (const auto& [key, value] : c.tuning_expected.items()) {
            if (value.is_number()) {
                EXPECT_FLOAT_EQ(preset["tuning"][key].get<float>(), value.get<float>()) << key;
            } else {
                EXPECT_EQ(preset["tuning"][key], value) << key;
            }
        }
        const auto s = settings::read_copy(settings_);
        EXPECT_EQ(settings::field::tts_voice_presets(*s).front().id, preset["id"]);
        EXPECT_EQ(settings::field::tts_active_preset_id(*s), preset["id"].get<std::string>());
        EXPECT_EQ(settings::field::selected_tts_provider_id(*s), preset["provider_id"]);
    }
    EXPECT_EQ(stored()["tts_voice_presets"].size(), std::size(cases));
}

TEST_F(VoicePresetCommands, RefusalsSaveNothing) {
    change([](settings::AppSettings& s) {
        settings::field::tts_voice_presets(s) = {saved("p1")};
        settings::field::tts_active_preset_id(s) = "p1";
    });
    const struct {
        const char* command;
        json arguments;
        std::string error;
    } cases[] = {
        {"create_tts_voice_preset",
         {{"input", input({{"provider_id", " "}, {"model_id", " "}})}},
         "A TTS provider is required for voice presets."},
        {"create_tts_voice_preset",
         {{"input", input({{"model_id", " "}})}},
         "A TTS model is required for voice presets."},
        {"update_tts_voice_preset",
         {{"presetId", "nope"}, {"input", input({{"provider_id", " "}})}},
         "Unknown voice preset 'nope'."},
        {"update_tts_voice_preset",
         {{"presetId", "p1"}, {"input", input({{"provider_id", " "}})}},
         "A TTS provider is required for voice presets."},
        {"delete_tts_voice_preset", {{"presetId", "p1 "}}, "Unknown voice preset 'p1 '."},
        {"set_active_tts_voice_preset", {{"presetId", "nope"}}, "Unknown voice preset 'nope'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        refused(c.command, c.arguments, c.error);
    }
    json missing_tuning = input();
    missing_tuning.erase("tuning");
    argument_error("create_tts_voice_preset", {{"input", missing_tuning}});
}

TEST_F(VoicePresetCommands, UpdateDeleteAndActivateKeepTheSelectionOnTheActivePreset) {
    const auto first = ok("create_tts_voice_preset", {{"input", input({{"voice_id", "one"}})}});
    json styled = input({{"voice_id", "two"}});
    styled["style"] = styled["tuning"];
    styled.erase("tuning");
    const auto second = ok("create_tts_voice_preset", {{"input", styled}});
    auto s = settings::read_copy(settings_);
    ASSERT_EQ(settings::field::tts_voice_presets(*s).size(), 2u);
    EXPECT_EQ(settings::field::tts_voice_presets(*s)[0].id, second["id"]);
    EXPECT_EQ(settings::field::tts_voice_presets(*s)[1].id, first["id"]);
    EXPECT_EQ(settings::field::selected_tts_voice_id(*s), "two");

    // Updating the preset that is not active leaves the selection alone.
    const auto updated = ok("update_tts_voice_preset",
                            {{"presetId", first["id"]}, {"input", input({{"voice_id", "uno"}})}});
    EXPECT_EQ(updated["id"], first["id"]);
    EXPECT_EQ(settings::field::selected_tts_voice_id(settings_), "two");

    const auto active = ok("set_active_tts_voice_preset", {{"presetId", first["id"]}});
    EXPECT_EQ(active["voice_id"], "uno");
    EXPECT_EQ(settings::field::selected_tts_voice_id(settings_), "uno");

    EXPECT_EQ(ok("delete_tts_voice_preset", {{"presetId", first["id"]}}), nullptr);
    s = settings::read_copy(settings_);
    EXPECT_EQ(settings::field::tts_active_preset_id(*s), second["id"].get<std::string>());
    EXPECT_EQ(settings::field::selected_tts_voice_id(*s), "two");
    ok("delete_tts_voice_preset", {{"presetId", second["id"]}});
    s = settings::read_copy(settings_);
    EXPECT_TRUE(settings::field::tts_voice_presets(*s).empty());
    EXPECT_FALSE(settings::field::tts_active_preset_id(*s).has_value());
}

TEST_F(VoicePresetCommands, CreatesMadeAtOnceAreAllKept) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 5; ++i) {
                (void)call("create_tts_voice_preset", {{"input", input()}});
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(settings::field::tts_voice_presets(settings_).size(), 20u);
    EXPECT_EQ(stored()["tts_voice_presets"].size(), 20u);
}

TEST_F(PresetRepair, ListingRemovesWhatIsGoneOnceAndTheSelectionFollows) {
    change([](settings::AppSettings& s) {
        settings::field::tts_voice_presets(s) = {saved("orphan", "kokoro-82m", "prof-gone"),
                                                 saved("retired", "qwen3-tts-1.7b-customvoice"),
                                                 saved("base", "qwen3-0.6b-base"),
                                                 saved("kept", "kokoro-82m", "prof-a")};
        settings::field::tts_active_preset_id(s) = "orphan";
        settings::field::selected_tts_profile_id(s) = "prof-gone";
    });
    const auto listed = ok("list_tts_voice_presets");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], "base");
    EXPECT_EQ(listed[1]["id"], "kept");
    EXPECT_EQ(setting_events().size(), 1u);
    const auto s = settings::read_copy(settings_);
    EXPECT_EQ(settings::field::tts_active_preset_id(*s), "base");
    EXPECT_EQ(settings::field::selected_tts_model_id(*s), "qwen3-0.6b-base");
    EXPECT_EQ(settings::field::selected_tts_voice_id(*s), "v-qwen3-0.6b-base");
    EXPECT_EQ(stored()["tts_voice_presets"].size(), 2u);

    events_.clear();
    const auto before = file_text();
    EXPECT_EQ(ok("list_tts_voice_presets"), listed);
    EXPECT_TRUE(setting_events().empty());
    EXPECT_EQ(file_text(), before);
}

TEST_F(PresetRepair, TheLastPresetGoneClearsTheVoiceChoicesAndAFailedListingChangesNothing) {
    change([](settings::AppSettings& s) {
        settings::field::tts_voice_presets(s) = {saved("orphan", "kokoro-82m", "prof-gone")};
        settings::field::tts_active_preset_id(s) = "orphan";
        settings::field::selected_tts_provider_id(s) = "kokoro";
        settings::field::selected_tts_voice_id(s) = "af_bella";
        settings::field::selected_tts_profile_id(s) = "prof-gone";
        settings::field::tts_default_voice_id(s) = "af_bella";
    });
    core_.set_profile_ids(std::unexpected(std::string("Failed to read voice profile 'x'.")));
    refused("list_tts_voice_presets", json::object(), "Failed to read voice profile 'x'.");

    core_.set_profile_ids(std::vector<std::string>{});
    EXPECT_EQ(ok("list_tts_voice_presets"), json::array());
    const auto s = settings::read_copy(settings_);
    EXPECT_FALSE(settings::field::tts_active_preset_id(*s).has_value());
    EXPECT_FALSE(settings::field::selected_tts_profile_id(*s).has_value());
    EXPECT_FALSE(settings::field::selected_tts_voice_id(*s).has_value());
    EXPECT_FALSE(settings::field::tts_default_voice_id(*s).has_value());
    EXPECT_EQ(settings::field::selected_tts_provider_id(*s), "kokoro");
}

}  // namespace
}  // namespace wim_dax::tts::commands
