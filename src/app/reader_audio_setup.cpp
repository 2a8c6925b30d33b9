#include "app/reader_audio_setup.h"

#include <fmt/core.h>

#include "app/command_registration.h"
#include "settings/unicode_text.h"
#include "tts/reader_audio/reader_audio_commands.h"
#include "tts/speech/system_voice.h"
#include "tts/speech_chunks.h"
#include "tts/speech_resolution.h"

namespace wim_dax::app {
namespace {

namespace reader_audio = tts::reader_audio;

// Reader units rendered to chunk files by the system voice (espeak-ng), the engine of this
// build that renders to files; other engines answer that they cannot yet.
class SystemVoiceChunkRenderer final : public reader_audio::ReaderChunkRenderer {
public:
    explicit SystemVoiceChunkRenderer(std::shared_ptr<tts::TtsManager> manager)
        : manager_(std::move(manager)) {}

    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        const tts::SpeakRequest& request, const tts::StopFlag& stop) override {
        auto settings = manager_->app().get_settings();
        const auto& preset = request.preset;
        if (preset) {
            settings.tts_active_preset_id.reset();
            settings.selected_tts_provider_id = preset->provider_id;
            settings.selected_tts_model_id = preset->model_id;
        }
        const auto engine = tts::resolve_tts_engine(settings);
        if (!engine) {
            return std::unexpected(engine.error());
        }
        if (*engine != tts::TtsEngineKind::System) {
            return std::unexpected(
                fmt::format("Reader audio with the {} engine is not part of this build.",
                            tts::engine_json_name(*engine)));
        }
        const auto voice = preset ? preset->voice_id : settings.selected_tts_voice_id;
        const float tempo = preset ? preset->tuning.tempo_rate : settings.tts_rate;
        std::vector<std::filesystem::path> files;
        for (const auto& chunk : tts::split_speech_chunks(request.text)) {
            if (stop->load()) {
                break;
            }
            auto file = tts::render_system_voice_wav(chunk, voice, *stop, tempo);
            if (!file) {
                for (const auto& done : files) {
                    std::error_code ignored;
                    std::filesystem::remove(done, ignored);
                }
                return std::unexpected(file.error());
            }
            files.push_back(std::move(*file));
        }
        return files;
    }

private:
    std::shared_ptr<tts::TtsManager> manager_;
};

}  // namespace

void register_reader_audio_setup(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher) {
    const auto manager = app->try_state<tts::TtsManager>();
    if (!manager) {
        return;
    }
    auto services = std::make_shared<reader_audio::ReaderAudioServices>(
        reader_audio::ReaderAudioServices{
            .manager = manager,
            .renderer = std::make_shared<SystemVoiceChunkRenderer>(manager),
            .options = {}});
    app->manage(services);
    report_registration("Reader audio",
                        reader_audio::register_reader_audio_commands(dispatcher, *services));
}

}  // namespace wim_dax::app
