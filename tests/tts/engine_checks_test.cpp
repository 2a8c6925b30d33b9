// Whether an engine can speak: local privacy, the LFM audio files and VibeVoice's Labs switch,
// snapshot and render set-up, as engine resolution reports them.
#include "tts/engine_checks.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/storage/storage_paths.h"
#include "settings/field/experimental_enabled.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/speech_runtime_path.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"
#include "tts/speech_runtime_url.h"
#include "vibevoice_runtime_files.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrivacyText =
    "Local privacy mode requires a localhost TTS sidecar URL.";
constexpr std::string_view kLfmMissing =
    "LFM Audio GGUF model is not installed. Download it from Model Hub before selecting it.";
constexpr std::string_view kLfmIncomplete =
    "LFM Audio GGUF assets are present but the runner zip or quant files are incomplete.";
constexpr std::string_view kLabs =
    "VibeVoice is research-licensed and only available when experimental features are enabled "
    "in Settings → Labs.";

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

settings::SettingsCopy provider_settings(std::string provider) {
    settings::SettingsCopy copy;
    auto& s = *copy;
    settings::field::tts_voice_presets(s).clear();
    settings::field::tts_active_preset_id(s).reset();
    settings::field::selected_tts_provider_id(s) = std::move(provider);
    return copy;
}

TEST(EngineChecks, LocalPrivacyAcceptsOnlyLoopbackRuntimeUrls) {
    const struct {
        std::optional<std::string> url;
        bool privacy;
        bool passes;
    } cases[] = {
        {"http://localhost:9911/v1/audio/speech", true, true},
        {"https://127.0.0.5/v1/audio/speech", true, true},
        {"http://[::1]:8008/v1/audio/speech", true, true},
        {" http://127.0.0.1:8008/v1/audio/speech ", true, true},
        {"http://user@127.0.0.1:8008/v1/audio/speech", true, false},
        {"http://user:secret@localhost/v1/audio/speech", true, false},
        {"ftp://127.0.0.1/v1/audio/speech", true, false},
        {"http://192.168.1.10:8008/v1/audio/speech", true, false},
        {"http://127.0.0.1.example.org/v1/audio/speech", true, false},
        {"not a url", true, false},
        {std::nullopt, true, true},
        {"http://speech.example.org/v1/audio/speech", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("unset"));
        test::TempHome home;
        if (c.url) {
            home.set_env("WIM_DAX_TTS_SIDECAR_URL", *c.url);
        }
        const auto checked = check_sidecar_url_privacy(c.privacy);
        EXPECT_EQ(checked.has_value(), c.passes);
        if (!c.passes) {
            EXPECT_EQ(checked.error(), kPrivacyText);
        }
        auto s = provider_settings("local_sidecar_api");
        settings::field::local_privacy_mode(*s) = c.privacy;
        EXPECT_EQ(resolve_tts_engine(*s).has_value(), c.passes);
    }
}

TEST(EngineChecks, LfmAudioNeedsItsFourFilesAndARunner) {
    const auto main = "LFM2.5-Audio-1.5B-Q4_0.gguf";
    const std::vector<std::string> four = {main, "mmproj-LFM2.5-Audio-1.5B-Q4_0.gguf",
                                           "vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf",
                                           "tokenizer-LFM2.5-Audio-1.5B-Q4_0.gguf"};
    const struct {
        std::string name;
        std::vector<std::string> files;
        std::optional<std::string_view> error;
    } cases[] = {
        {"four files and the runner archive",
         {four[0], four[1], four[2], four[3], "llama-liquid-audio-linux-x64.zip"},
         std::nullopt},
        {"four files and the runner program",
         {four[0], four[1], four[2], four[3], "runner/llama-liquid-audio-cli"},
         std::nullopt},
        {"runner without the vocoder",
         {four[0], four[1], four[3], "runner/llama-liquid-audio-cli"},
         kLfmIncomplete},
        {"four files without a runner", four, kLfmIncomplete},
        {"no main file", {four[1], four[2], four[3], "runner/llama-liquid-audio-cli"}, kLfmMissing},
        {"nothing", {}, kLfmMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const auto dir = core::tts_store_dir().value() / "lfm-audio-gguf";
        for (const auto& file : c.files) {
            touch(dir / file);
        }
        const auto engine = resolve_tts_engine(*provider_settings("lfm_audio_gguf"));
        if (c.error) {
            EXPECT_EQ(engine.error(), *c.error);
        } else {
            EXPECT_EQ(engine, TtsEngineKind::LfmAudioGguf);
            EXPECT_EQ(lfm_audio_model_files(*provider_settings("lfm_audio_gguf"))->dir, dir);
        }
    }
}

TEST(EngineChecks, VibeVoiceNeedsLabsACompleteSnapshotAndItsRenderSetUp) {
    constexpr std::string_view kNoCheckout =
        "VibeVoice requires the speech-runtime checkout (with vibevoice_bridge.py) — install it "
        "or set speech_runtime_path in settings.";
    const std::vector<std::string> snapshot = {"model.safetensors", "preprocessor_config.json"};
    const struct {
        bool labs;
        std::vector<std::string> files;
        bool runtime;
        std::optional<std::string> error;
    } cases[] = {
        {false, snapshot, true, std::string(kLabs)},
        {true,
         {"model.safetensors"},
         true,
         "VibeVoice snapshot is incomplete (missing preprocessor_config.json). Re-download it "
         "from Model Hub."},
        {true,
         {"preprocessor_config.json"},
         true,
         "VibeVoice snapshot is incomplete (missing model.safetensors). Re-download it from "
         "Model Hub."},
        {true, snapshot, false, std::string(kNoCheckout)},
        {true, snapshot, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.files) + (c.runtime ? " with" : " without") +
                     " the runtime");
        test::TempHome home;
        const auto model_dir = core::vibevoice_store_dir().value();
        for (const auto& file : c.files) {
            touch(model_dir / file);
        }
        auto s = provider_settings("vibevoice");
        settings::field::experimental_enabled(*s) = c.labs;
        if (c.runtime) {
            const auto checkout = home.root() / "speech-runtime";
            test::lay_out_vibevoice_runtime(checkout);
            settings::field::speech_runtime_path(*s) = checkout.string();
        }
        const auto engine = resolve_tts_engine(*s);
        if (c.error) {
            EXPECT_EQ(engine.error(), *c.error);
        } else {
            EXPECT_EQ(engine, TtsEngineKind::VibeVoice);
        }
    }
}

}  // namespace
}  // namespace wim_dax::tts
