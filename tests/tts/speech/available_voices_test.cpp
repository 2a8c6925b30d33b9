// The voice list of the engine that the settings put in force.
#include "tts/speech/available_voices.h"

#include <algorithm>
#include <filesystem>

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

TEST(VoiceList, SystemVoicesAreListedOnceAndKept) {
    test::SpeechHarness harness;
    const auto empty_bin = harness.home.root() / "no-programs";
    std::filesystem::create_directories(empty_bin);
    harness.home.set_env("PATH", "/usr/bin:/bin");  // the system's own espeak-ng
    const auto manager = harness.manager();
    const auto first = available_tts_voices(*manager);
    ASSERT_TRUE(first) << first.error();
    const auto american = std::ranges::find(*first, "English (America)", &VoiceInfo::id);
    ASSERT_NE(american, first->end());
    EXPECT_EQ(american->label, "English (America)");
    EXPECT_EQ(american->locale, "en-us");
    EXPECT_EQ(american->engine, TtsEngineKind::System);
    EXPECT_TRUE(american->installed && american->available);

    harness.home.set_env("PATH", empty_bin.string());
    EXPECT_EQ(available_tts_voices(*manager), first);
    // A manager that has listed nothing yet has only the failure to give.
    EXPECT_TRUE(available_tts_voices(*harness.manager())
                    .error()
                    .starts_with("Failed to enumerate system voices: "));
}

TEST(VoiceList, AFailedListingIsNotKept) {
    test::SpeechHarness harness;
    int runs = 0;
    auto engines = speech_engine_table();
    engines.row(TtsEngineKind::System).voices =
        [&](const settings::AppSettings&) -> std::expected<std::vector<VoiceInfo>, std::string> {
        if (++runs == 1) {
            return std::unexpected(std::string("Failed to enumerate system voices: busy"));
        }
        return std::vector<VoiceInfo>{};
    };
    const auto manager = harness.manager(engines);
    EXPECT_FALSE(available_tts_voices(*manager));
    EXPECT_EQ(available_tts_voices(*manager), std::vector<VoiceInfo>{});  // empty is kept too
    EXPECT_EQ(available_tts_voices(*manager), std::vector<VoiceInfo>{});
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace wim_dax::tts
