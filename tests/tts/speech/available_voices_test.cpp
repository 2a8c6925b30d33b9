// The voice list of the engine that the settings put in force.
#include "tts/speech/available_voices.h"

#include <gtest/gtest.h>

#include "tts/speech/speech_fixture.h"

namespace wim_dax::tts {
namespace {

TEST(AvailableVoices, TheEngineInForceListsItsVoices) {
    const std::vector<VoiceInfo> system = {{.id = "en-us", .label = "English", .installed = true}};
    const std::vector<VoiceInfo> qwen = {
        {.id = "ryan", .label = "Ryan", .engine = TtsEngineKind::Qwen3Native}};
    const struct {
        const char* provider;
        std::expected<std::vector<VoiceInfo>, std::string> voices;
    } cases[] = {
        {"system_builtin", system},
        {"qwen3_native", qwen},
        {"sherpa_pack", std::vector<VoiceInfo>{}},  // an engine without a list
    };
    for (const auto& c : cases) {
        test::SpeechHarness harness(
            [&](nlohmann::json& s) { s["selected_tts_provider_id"] = c.provider; });
        auto engines = speech_engine_table();
        engines.row(TtsEngineKind::System).voices = [&](const settings::AppSettings&) {
            return system;
        };
        engines.row(TtsEngineKind::Qwen3Native).voices = [&](const settings::AppSettings&) {
            return qwen;
        };
        EXPECT_EQ(available_tts_voices(*harness.manager(engines)), c.voices) << c.provider;
    }
}

TEST(AvailableVoices, AListingFailureIsTheResult) {
    test::SpeechHarness harness;
    auto engines = speech_engine_table();
    engines.row(TtsEngineKind::System).voices =
        [](const settings::AppSettings&) -> std::expected<std::vector<VoiceInfo>, std::string> {
        return std::unexpected(std::string("Failed to enumerate system voices: gone"));
    };
    EXPECT_EQ(available_tts_voices(*harness.manager(engines)).error(),
              "Failed to enumerate system voices: gone");
}

}  // namespace
}  // namespace wim_dax::tts
