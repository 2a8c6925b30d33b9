// The voice lists and the runtime preparation called through the command router, over a core
// that records each call with the thread it ran on.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/setting_commands_fixture.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "speech_core_fake.h"
#include "tts/commands/tts_commands.h"

namespace wim_dax::tts::commands {
namespace {

using nlohmann::json;
using Calls = std::vector<std::string>;

// The saved selection is a complete kokoro one, so a test can tell whether a command used it or
// the ids in its arguments.
class VoiceListCommands : public ::wim_dax::commands::test::SettingCommandsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_tts_commands(dispatcher_, core_, settings_, events_,
                                          std::make_shared<threads::TaskGroup>())
                        .has_value());
        change([](settings::AppSettings& s) {
            settings::field::selected_tts_provider_id(s) = "kokoro";
            settings::field::selected_tts_model_id(s) = "kokoro-82m";
            settings::field::selected_tts_voice_id(s) = "af_bella";
            settings::field::tts_voice_presets(s).clear();
            settings::field::tts_active_preset_id(s).reset();
        });
        // The two voices cover both shapes of the JSON: the first has no locale and both flags
        // set, the second has a locale and leaves its flags at their defaults.
        core_.set_voices(std::vector<VoiceInfo>{
            {.id = "en",
             .label = "English",
             .engine = TtsEngineKind::System,
             .installed = true,
             .available = true},
            {.id = "v", .label = "Vibe", .locale = "en-US", .engine = TtsEngineKind::VibeVoice}});
    }
    FakeSpeechCore core_{settings_};
};

// The recorded thread names show that each command works on a thread of its own. Refreshing also
// forgets the known voices, after the check and before the new listing. The selection command
// checks the provider it was given, not the saved kokoro.
TEST_F(VoiceListCommands, EachListingChecksTheRuntimeFirstOnItsOwnThread) {
    const struct {
        const char* command;
        json arguments;
        Calls calls;
    } cases[] = {
        {"get_available_tts_voices",
         json::object(),
         {"check kokoro on tts-command-list-voices", "voices on tts-command-list-voices"}},
        {"refresh_tts_voices",
         json::object(),
         {"check kokoro on tts-command-refresh-voices", "forget",
          "voices on tts-command-refresh-voices"}},
        {"get_tts_voices_for_selection",
         {{"providerId", "system_builtin"}},
         {"check system_builtin on tts-command-selection-voices",
          "voices for system_builtin on tts-command-selection-voices"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The core's record grows across the cases, so each one compares only the calls added
        // since this point.
        const auto before = core_.calls().size();
        const auto listed = ok(c.command, c.arguments);
        const auto calls = core_.calls();
        EXPECT_EQ(Calls(calls.begin() + before, calls.end()), c.calls);
        // Comparing the text also pins the member order, the null for an absent locale and the
        // spelling of the engine names.
        EXPECT_EQ(
            listed.dump(),
            R"([{"id":"en","label":"English","locale":null,"engine":"system","installed":true,"available":true},)"
            R"({"id":"v","label":"Vibe","locale":"en-US","engine":"vibe_voice","installed":false,"available":false}])");
    }
    EXPECT_TRUE(setting_events().empty());
}

TEST_F(VoiceListCommands, TheSelectionIsAPrivateCopyAndFailuresAreAnsweredUnchanged) {
    // Compared again after the selection commands, to show that a listing for another provider
    // leaves the settings file as it was.
    const auto before = file_text();
    ok("get_tts_voices_for_selection", {{"providerId", "openvoice"}, {"modelId", "openvoice-v2"}});
    const auto copy = core_.selection();
    EXPECT_EQ(settings::field::selected_tts_provider_id(*copy), "openvoice");
    EXPECT_EQ(settings::field::selected_tts_model_id(*copy), "openvoice-v2");
    // The saved voice is af_bella, so an empty value here means the copy dropped it when the
    // selection was replaced.
    EXPECT_FALSE(settings::field::selected_tts_voice_id(*copy).has_value());
    EXPECT_FALSE(settings::field::tts_active_preset_id(*copy).has_value());
    ok("get_tts_voices_for_selection", {{"providerId", " "}});
    // Leaving out the model clears it in the copy; the saved kokoro-82m is not carried over. A
    // blank provider is still accepted.
    EXPECT_FALSE(settings::field::selected_tts_model_id(*core_.selection()).has_value());
    EXPECT_EQ(file_text(), before);
    // The settings in memory are untouched too, not just the file.
    EXPECT_EQ(settings::field::selected_tts_provider_id(settings_), "kokoro");

    core_.set_runtime_check(std::unexpected(std::string("Kokoro runtime is not installed.")));
    const auto calls = core_.calls().size();
    refused("refresh_tts_voices", json::object(), "Kokoro runtime is not installed.");
    refused("prepare_sidecar_engine", {{"providerId", "kokoro"}},
            "Kokoro runtime is not installed.");
    const auto made = core_.calls();
    // The refresh stops at the failed check: neither "forget" nor a voices call follows, so the
    // known voices are not dropped. Preparing the engine makes a single call of its own.
    EXPECT_EQ(Calls(made.begin() + calls, made.end()),
              (Calls{"check kokoro on tts-command-refresh-voices",
                     "prepare kokoro on tts-command-prepare-sidecar"}));
    // The check has to succeed again, or its error would come back before the enumeration failure
    // could.
    core_.set_runtime_check({});
    core_.set_voices(std::unexpected(std::string("Failed to enumerate voices.")));
    refused("get_available_tts_voices", json::object(), "Failed to enumerate voices.");
    // A missing providerId is an argument error, unlike the blank one accepted above.
    argument_error("get_tts_voices_for_selection", {{"modelId", "m"}});
    // Success carries no data, so the answer is JSON null.
    EXPECT_EQ(ok("prepare_sidecar_engine", {{"providerId", "kokoro"}}), nullptr);
}

}  // namespace
}  // namespace wim_dax::tts::commands
