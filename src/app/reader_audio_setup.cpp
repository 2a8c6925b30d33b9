/*
 * Registers the Reader's audio commands at start-up and renders their text to chunk files through
 * the app's speech manager. The manager is taken from the application's state and wrapped in a
 * renderer that holds it weakly; both go into one services object, which is stored in the
 * application and then given to the command registration. This has to run after the speech manager
 * is in the state, since without one it returns before registering.
 */
#include "app/reader_audio_setup.h"

#include "app/command_registration.h"
#include "tts/reader_audio/reader_audio_commands.h"

namespace wim_dax::app {
namespace {

namespace reader_audio = tts::reader_audio;

// Reader units rendered to chunk files by the app's speech manager.
class ManagerChunkRenderer final : public reader_audio::ReaderChunkRenderer {
public:
    explicit ManagerChunkRenderer(std::weak_ptr<tts::TtsManager> manager)
        : manager_(std::move(manager)) {}

    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        const tts::SpeakRequest& request, const tts::StopFlag& stop) override {
        // The lock lasts for the whole call, so the manager cannot be destroyed in the middle of a
        // rendering.
        const auto manager = manager_.lock();
        if (!manager) {
            return std::unexpected(std::string("TTS manager is not initialized."));
        }
        return manager->render_chunks({.text = request.text,
                                       .locale = request.locale,
                                       .voice_id = request.preferred_voice_id,
                                       .preset_id = request.preset_id,
                                       .preset = request.preset},
                                      stop);
    }

private:
    std::weak_ptr<tts::TtsManager> manager_;
};

}  // namespace

void register_reader_audio_setup(const shell::AppHandle& app,
                                 platform::CommandDispatcher& dispatcher) {
    const auto manager = app->try_state<tts::TtsManager>();
    if (!manager) {
        return;
    }
    auto services =
        std::make_shared<reader_audio::ReaderAudioServices>(reader_audio::ReaderAudioServices{
            .manager = manager,
            .renderer = std::make_shared<ManagerChunkRenderer>(manager),
            .options = {}});
    // The commands receive `*services` by reference, so the application's state takes a share of
    // the object first.
    app->manage(services);
    report_registration("Reader audio",
                        reader_audio::register_reader_audio_commands(dispatcher, *services));
}

}  // namespace wim_dax::app
