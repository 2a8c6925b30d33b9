// What a file render prepares before its first chunk: the local runtime started for a provider
// it hosts, the configured back end for another Sidecar provider; the mlx-audio environment
// built for an MLX voice, its progress heard by the sink the engine table was given (the
// windows, in the running program).
#include <gtest/gtest.h>

#include "settings/app_settings.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "tts/engines/mlx_speech.h"
#include "tts/sidecar/fake_mlx_python.h"
#include "tts/sidecar/mlx_home.h"
#include "tts/sidecar/server_probes.h"
#include "tts/sidecar/supervision_fixture.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts::sidecar {
namespace {

using namespace testing;

// Runs a render up to its first chunk and looks at what was made ready by then. A test puts its
// settings and supervisor into this minimal app, swaps the engine table's render step for one that
// records what it sees and returns an error, and hands both to a TtsManager. The error ends the
// render there, so no speech is made and the message shows that the swapped step was reached. The
// table has to be changed before the manager is built from it.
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
    // Hands out the test's own supervisor, so the test can ask that same object for its child and
    // stop it afterwards. The MLX test gives a null one, as its voice renders without a Sidecar
    // server.
    std::shared_ptr<stt::SidecarManager> sidecar_manager() override { return sidecar_; }

private:
    settings::AppSettings settings_;
    std::shared_ptr<stt::SidecarManager> sidecar_;
};

// A provider the runtime hosts needs the speech runtime; another Sidecar provider the back end
// the supervisor was made for.
TEST(RenderChunks, TheSupervisorReadiesTheProvidersServerBeforeTheFirstChunk) {
    // Takes the settings by value: the edits below touch this copy alone, while the supervisor
    // keeps reading the fixture's settings.
    const auto render_once = [](const std::shared_ptr<LocalSidecarManager>& sidecar,
                                settings::AppSettings settings, const std::string& provider,
                                bool (*probe)()) {
        // With no presets and no active one, the provider id set below is what is left to choose
        // the engine.
        settings::field::tts_voice_presets(settings).clear();
        settings::field::tts_active_preset_id(settings).reset();
        settings::field::selected_tts_provider_id(settings) = provider;
        // The server must be silent beforehand; otherwise an answer inside the render step would
        // not show that this render started it.
        EXPECT_FALSE(probe());
        auto engines = speech_engine_table();
        bool answered_before_chunk = false;
        engines.row(TtsEngineKind::Sidecar).render =
            [&](const ChunkRender&) -> std::expected<std::filesystem::path, std::string> {
            // Probed from inside the step, because a probe after render_chunks returned could not
            // tell a server readied before the chunk from one started later.
            answered_before_chunk = probe();
            return std::unexpected(std::string("rendered nothing"));
        };
        const auto manager = std::make_shared<TtsManager>(
            std::make_shared<RuntimeSpeechApp>(settings, sidecar), engines);
        const auto result =
            manager->render_chunks({.text = "Hello."}, std::make_shared<std::atomic<bool>>(false));
        EXPECT_EQ(result.error(), "rendered nothing");
        EXPECT_TRUE(answered_before_chunk);
        // A child in the slot shows that the answer came from a process this supervisor started.
        // It has to be read before stop, which empties the slot.
        EXPECT_TRUE(sidecar->held_child_pid());
        sidecar->stop();
    };
    {
        SCOPED_TRACE("kokoro: the stand-in runtime");
        RuntimeHome fixture;
        // The speech address uses the fixture's own port, so the request address and the
        // supervised runtime agree.
        fixture.home.set_env(
            "WIM_DAX_TTS_SIDECAR_URL",
            "http://127.0.0.1:" + std::to_string(fixture.port) + "/v1/audio/speech");
        render_once(fixture.manager(short_pauses()), fixture.settings, "kokoro",
                    post_listen_prepare);
    }
    {
        SCOPED_TRACE("local_sidecar_api: mlx-audio, built from the fake Python");
        MlxHome fixture;
        // A free port with no listener: the probe at the end of this block can then succeed only
        // if a speech runtime was started by mistake.
        fixture.home.set_env("WIM_DAX_SPEECH_RUNTIME_PORT",
                             std::to_string(test::free_loopback_ports(1).at(0)));
        render_once(fixture.shared_manager(short_pauses()), settings::default_settings(),
                    "local_sidecar_api", probe_mlx_audio_models);
        EXPECT_EQ(fixture.starts().size(), 1u);
        EXPECT_FALSE(post_listen_prepare()) << "the speech runtime was not started";
    }
    {
        SCOPED_TRACE("local_sidecar_api: the speech runtime as the configured back end");
        RuntimeHome fixture;
        // Same provider as in the block before, but this supervisor was made for SpeechRuntime, so
        // the other server must answer.
        render_once(fixture.manager(short_pauses()), fixture.settings, "local_sidecar_api",
                    post_listen_prepare);
    }
}

TEST(MlxAudioVenvEvents, AnMlxRenderSendsTheBuildProgressToTheEngineTablesSink) {
    test::TempHome home;
    const auto python = home.root() / "bin" / "python3.11";
    test::write_fake_mlx_python(python, "3.11");
    // Points the environment build at the fake Python, so no real packages are installed.
    home.set_env("WIM_DAX_MLX_AUDIO_PYTHON", python.string());
    home.set_env("FAKE_PYTHON_LOG", (home.root() / "python.log").string());
    const auto resources = home.override_dir("WIM_DAX_RESOURCE_DIR");
    test::write_file(resources / "resources" / "python" / "mlx_audio_generate.py", "");
    const auto data = home.data_dir() / "com.tavrolin.wimdax";
    const auto model =
        data / "models" / "tts" / "store" / "MLX" / "mlx-community" / "Kokoro-82M-bf16";
    // Tiny files are enough for the model folder, since the swapped render step never loads the
    // weights.
    test::write_file(model / "config.json", "{}");
    test::write_file(model / "kokoro.safetensors", "w");
    auto settings = settings::default_settings();
    settings::field::tts_voice_presets(settings).clear();
    settings::field::tts_active_preset_id(settings).reset();
    settings::field::selected_tts_provider_id(settings) = "mlx_kokoro";
    const auto events = std::make_shared<test::EventRecorder>();
    // The recorder goes in when the table is made; the build's progress reaches it through the
    // table, not through the app or the manager.
    auto engines = speech_engine_table(events);
    std::filesystem::path interpreter;
    engines.row(TtsEngineKind::MlxNative).render =
        [&](const ChunkRender& r) -> std::expected<std::filesystem::path, std::string> {
        // The cast throws std::bad_any_cast unless the context holds exactly an MlxSpeechPlan, so
        // it also checks which plan was prepared for this engine.
        interpreter = std::any_cast<const MlxSpeechPlan&>(r.context).interpreter;
        return std::unexpected(std::string("rendered nothing"));
    };
    const auto manager = std::make_shared<TtsManager>(
        std::make_shared<RuntimeSpeechApp>(settings, nullptr), engines);

    const auto result =
        manager->render_chunks({.text = "Hello."}, std::make_shared<std::atomic<bool>>(false));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "rendered nothing");
    // The plan must name the Python inside the built environment, not the python3.11 that built
    // it.
    EXPECT_EQ(interpreter, data / "mlx-audio-venv" / "bin" / "python");
    std::vector<std::string> stages;
    for (const auto& payload : events->payloads("speech-backend-setup-progress")) {
        EXPECT_EQ(payload["backend"], "mlx_audio");
        stages.push_back(payload["stage"]);
    }
    // Comparing the whole list checks order and repeats too: a second "installing" or an early
    // "ready" would fail.
    EXPECT_EQ(stages, (std::vector<std::string>{"creating_venv", "installing", "ready"}));
}

}  // namespace
}  // namespace wim_dax::tts::sidecar
