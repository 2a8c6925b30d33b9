// A file render for a provider the local runtime hosts starts the runtime before any chunk.
#include <gtest/gtest.h>

#include "tts/sidecar/server_probes.h"
#include "tts/sidecar/supervision_fixture.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts::sidecar {
namespace {

using namespace testing;

class RuntimeSpeechApp final : public SpeechApp {
public:
    RuntimeSpeechApp(settings::AppSettings settings, std::shared_ptr<stt::SidecarManager> sidecar)
        : settings_(std::move(settings)), sidecar_(std::move(sidecar)) {}
    settings::AppSettings get_settings() override { return settings_; }
    bool is_recording() override { return false; }
    std::expected<void, std::string> play_audio_file(const std::filesystem::path&,
                                                     const std::optional<std::string>&,
                                                     const std::atomic<bool>&, float) override {
        return {};
    }
    std::shared_ptr<stt::SidecarManager> sidecar_manager() override { return sidecar_; }

private:
    settings::AppSettings settings_;
    std::shared_ptr<stt::SidecarManager> sidecar_;
};

TEST(RenderChunks, AKokoroRenderStartsTheStandInRuntimeBeforeItsFirstChunk) {
    RuntimeHome fixture;
    fixture.home.set_env("WIM_DAX_TTS_SIDECAR_URL",
                         "http://127.0.0.1:" + std::to_string(fixture.port) + "/v1/audio/speech");
    fixture.settings.tts_voice_presets.clear();
    fixture.settings.tts_active_preset_id.reset();
    fixture.settings.selected_tts_provider_id = "kokoro";
    std::shared_ptr<LocalSidecarManager> sidecar = fixture.manager(short_pauses());
    ASSERT_FALSE(post_listen_prepare());
    auto engines = speech_engine_table();
    bool answered_before_chunk = false;
    engines.row(TtsEngineKind::Sidecar).render =
        [&](const ChunkRender&) -> std::expected<std::filesystem::path, std::string> {
        answered_before_chunk = post_listen_prepare();
        return std::unexpected(std::string("rendered nothing"));
    };
    const auto manager = std::make_shared<TtsManager>(
        std::make_shared<RuntimeSpeechApp>(fixture.settings, sidecar), engines);
    const auto result =
        manager->render_chunks({.text = "Hello."}, std::make_shared<std::atomic<bool>>(false));
    EXPECT_EQ(result.error(), "rendered nothing");
    EXPECT_TRUE(answered_before_chunk);
    EXPECT_TRUE(sidecar->held_child_pid());
    sidecar->stop();
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
