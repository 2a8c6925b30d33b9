// The voice list of the engine that the settings put in force.
#include "tts/speech/available_voices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../vibevoice_runtime_files.h"
#include "core/storage/storage_paths.h"
#include "settings/field/experimental_enabled.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/speech_runtime_path.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "tts/speech/speech_fixture.h"

namespace wim_dax::tts {
namespace {

// Each case stores one provider id, and the list from that engine's row in the table must come
// back unchanged. The System and Qwen3Native rows answer with different voices, so a list taken
// from the wrong row fails the comparison. The row behind sherpa_pack stays as the table gives it
// and must yield an empty list, not an error.
TEST(AvailableVoices, TheEngineInForceListsItsVoices) {
    const std::vector<VoiceInfo> system = {{.id = "en-us", .label = "English", .installed = true}};
    const std::vector<VoiceInfo> qwen = {
        {.id = "ryan", .label = "Ryan", .engine = TtsEngineKind::Qwen3Native}};
    const struct {
        const char* provider;
        // Held as std::expected so that one comparison covers both points: the call succeeded and
        // the voices are equal.
        std::expected<std::vector<VoiceInfo>, std::string> voices;
    } cases[] = {
        {"system_builtin", system},
        {"qwen3_native", qwen},
        {"sherpa_pack", std::vector<VoiceInfo>{}},  // an engine without a list
    };
    for (const auto& c : cases) {
        test::SpeechHarness harness(
            [&](nlohmann::json& s) { s["selected_tts_provider_id"] = c.provider; });
        // The table is a copy made anew for each case, so replaced functions do not leak into the
        // next one.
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

// The error text of the engine's own function must reach the caller word for word, with no prefix
// added on the way.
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

// Lists once with a working espeak-ng, then takes the program away. The manager must go on
// answering from the list it kept until it is told to forget it. The test needs espeak-ng
// installed in /usr/bin or /bin.
TEST(VoiceList, SystemVoicesAreListedOnceAndKept) {
    test::SpeechHarness harness;
    // An existing directory without programs: a PATH that names only this one makes the search for
    // espeak-ng fail.
    const auto empty_bin = harness.home.root() / "no-programs";
    std::filesystem::create_directories(empty_bin);
    harness.home.set_env("PATH", "/usr/bin:/bin");  // the system's own espeak-ng
    const auto manager = harness.manager();
    const auto first = available_tts_voices(*manager);
    ASSERT_TRUE(first) << first.error();
    // The id is the voice's full name, while the language code goes into the locale: "English
    // (America)" against "en-us".
    const auto american = std::ranges::find(*first, "English (America)", &VoiceInfo::id);
    ASSERT_NE(american, first->end());
    EXPECT_EQ(american->label, "English (America)");
    EXPECT_EQ(american->locale, "en-us");
    EXPECT_EQ(american->engine, TtsEngineKind::System);
    EXPECT_TRUE(american->installed && american->available);

    // From here on no new listing can succeed, so an equal answer can only come from the list this
    // manager kept.
    harness.home.set_env("PATH", empty_bin.string());
    EXPECT_EQ(available_tts_voices(*manager), first);
    // A manager that has listed nothing yet, or forgot its list, has only the failure to give.
    EXPECT_TRUE(available_tts_voices(*harness.manager())
                    .error()
                    .starts_with("Failed to enumerate system voices: "));
    // Forgetting makes the same manager list again, and it now fails just like the new manager
    // above.
    manager->forget_system_voices();
    EXPECT_TRUE(
        available_tts_voices(*manager).error().starts_with("Failed to enumerate system voices: "));
}

// Every case lays out the files of all engines, so an engine that picked up another's files would
// show extra ids. LfmAudioGguf and VibeVoice must give an empty list although their files are
// there.
TEST(VoiceList, EachEngineListsItsOwnVoices) {
    // Writes a single letter into the file, so the expected ids have to come from file and
    // directory names, not from content.
    const auto touch = [](const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    };
    const struct {
        std::string provider;
        std::vector<std::string> ids;
        TtsEngineKind engine;
    } cases[] = {
        {"sherpa_pack", {"tts-sherpa-fr-fr-siwis-medium"}, TtsEngineKind::SherpaOnnx},
        {"qwen3_native", {"qwen3-0.6b-base"}, TtsEngineKind::Qwen3Native},
        {"mlx_kokoro", {"bf_alpha"}, TtsEngineKind::MlxNative},
        {"lfm_audio_gguf", {}, TtsEngineKind::LfmAudioGguf},
        {"vibevoice", {}, TtsEngineKind::VibeVoice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        test::SpeechHarness harness;
        // VibeVoice speaks through the speech runtime's bridge, so it needs a checkout too.
        const auto checkout = harness.home.root() / "speech-runtime";
        harness.settings->update_settings([&](settings::AppSettings& s) {
            // With no presets and no active preset id left, the selected provider id decides the
            // engine.
            settings::field::tts_voice_presets(s).clear();
            settings::field::tts_active_preset_id(s).reset();
            settings::field::selected_tts_provider_id(s) = c.provider;
            settings::field::experimental_enabled(s) = true;
            settings::field::speech_runtime_path(s) = checkout.string();
        });
        const auto packs = core::tts_models_dir().value() / "packs";
        // The pack directories stay empty. The directory name itself is the expected voice id, for
        // example "qwen3-0.6b-base".
        std::filesystem::create_directories(packs / "tts-sherpa-fr-fr-siwis-medium");
        std::filesystem::create_directories(packs / "qwen3-0.6b-base");
        const auto store = core::tts_store_dir().value();
        touch(store / "MLX" / "Kokoro-82M-bf16" / "config.json");
        touch(store / "MLX" / "Kokoro-82M-bf16" / "kokoro-v1_0.safetensors");
        // The voice id is the file name without its extension: bf_alpha.pt is listed as
        // "bf_alpha".
        touch(store / "MLX" / "Kokoro-82M-bf16" / "voices" / "bf_alpha.pt");
        for (const auto* file :
             {"LFM2.5-Audio-1.5B-Q4_0.gguf", "mmproj-LFM2.5-Audio-1.5B-Q4_0.gguf",
              "vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf", "tokenizer-LFM2.5-Audio-1.5B-Q4_0.gguf",
              "llama-liquid-audio-linux-x64.zip"}) {
            touch(store / "lfm-audio-gguf" / file);
        }
        touch(store / "vibevoice" / "model.safetensors");
        touch(store / "vibevoice" / "preprocessor_config.json");
        test::lay_out_vibevoice_runtime(checkout);
        // The manager is made only after the settings and files are in place, so it starts from
        // the finished layout.
        const auto listed = available_tts_voices(*harness.manager());
        ASSERT_TRUE(listed) << listed.error();
        // The ids are collected in listing order, so the comparison also catches a duplicate or a
        // surplus voice.
        std::vector<std::string> ids;
        for (const auto& voice : *listed) {
            ids.push_back(voice.id);
            EXPECT_EQ(voice.engine, c.engine);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

// Three calls to one manager: the first fails, the second lists again and gets an empty list, the
// third is served from what was kept.
TEST(VoiceList, AFailedListingIsNotKept) {
    test::SpeechHarness harness;
    int runs = 0;
    auto engines = speech_engine_table();
    // The lambda names its return type because its two returns differ, std::unexpected and a
    // vector, and no common type could be deduced.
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
    // One failed run and one good run. A kept failure would leave the count at 1, and an empty
    // list taken for "nothing kept" would raise it to 3.
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace wim_dax::tts
