#pragma once

// What every route reaches of the application: the local API token, the settings, the stored
// corrections and the managers. The application state owns them; a route finds one gone once
// the state is cleared, so that a server left running never keeps a manager alive.

#include <memory>
#include <string_view>

// The services are declared, not included: a route includes the ones it calls, so that it
// compiles none of the others.
namespace wim_dax::actions {
class TranscriptionCoordinator;
}  // namespace wim_dax::actions
namespace wim_dax::audio_toolkit::recording {
class AudioRecordingManager;
}  // namespace wim_dax::audio_toolkit::recording
namespace wim_dax::core {
class LoopbackToken;
}  // namespace wim_dax::core
namespace wim_dax::history {
class HistoryManager;
}  // namespace wim_dax::history
namespace wim_dax::models {
class ModelManager;
class TranscriptionControl;
class TtsManager;
}  // namespace wim_dax::models
namespace wim_dax::platform {
class CommandDispatcher;
class EventSink;
}  // namespace wim_dax::platform
namespace wim_dax::tasks {
class TaskRuntime;
}  // namespace wim_dax::tasks
namespace wim_dax::secrets {
class SecretStore;
}  // namespace wim_dax::secrets
namespace wim_dax::screen_context {
class ContextCaptureManager;
}  // namespace wim_dax::screen_context
namespace wim_dax::screen_context::ocr_models {
struct OcrCommandServices;
}  // namespace wim_dax::screen_context::ocr_models
namespace wim_dax::settings {
class SettingsService;
}  // namespace wim_dax::settings
namespace wim_dax::tts::commands {
class SpeechCore;
}  // namespace wim_dax::tts::commands

namespace wim_dax::http_api {

class AppControl;
class AudioFileTranscriber;
class CorrectionRouteStore;
class FileTranscriptionSource;
class MissingServices;
class ReaderAudioSource;
class ReaderTransformSource;
class ShortcutBindings;
class SpeechSynthesis;
class StoryRenders;
class StorySoundGenerator;
class TextPreviews;

}  // namespace wim_dax::http_api

namespace wim_dax::http_api {

// Each one none until the application registers it.
struct RouteManagers {
    std::weak_ptr<actions::TranscriptionCoordinator> coordinator;
    std::weak_ptr<audio_toolkit::recording::AudioRecordingManager> recording;
    std::weak_ptr<models::TranscriptionControl> transcription;
    std::weak_ptr<history::HistoryManager> history;
    std::weak_ptr<AppControl> app;
    std::weak_ptr<SpeechSynthesis> speech;
    std::weak_ptr<FileTranscriptionSource> file_transcription;
    // The transcription of a file on disk, as the transcribe_file command runs it.
    std::weak_ptr<AudioFileTranscriber> audio_files;
    std::weak_ptr<screen_context::ContextCaptureManager> screen_context;
    std::weak_ptr<ShortcutBindings> shortcuts;
    // The settings window's commands, by which the command route applies a setting.
    std::weak_ptr<platform::CommandDispatcher> commands;
    // None: blocking work runs on the request's own thread.
    std::weak_ptr<tasks::TaskRuntime> runtime;
    // The recognition catalogue, the speech catalogue with its installer, and what downloads
    // need besides: the windows' events and the store of the saved Hugging Face token.
    std::weak_ptr<models::ModelManager> models;
    std::weak_ptr<models::TtsManager> speech_models;
    std::weak_ptr<platform::EventSink> events;
    std::weak_ptr<secrets::SecretStore> secrets;
    // The text-recognition models, run as the model pages' commands run them.
    std::weak_ptr<const screen_context::ocr_models::OcrCommandServices> ocr_models;
    // The refinement and write-rule previews.
    std::weak_ptr<TextPreviews> previews;
    // What the Reader's transform command sends a document's text through.
    std::weak_ptr<ReaderTransformSource> reader_transforms;
    // The story studio's sound generation, for the creative-audio generate route.
    std::weak_ptr<StorySoundGenerator> sounds;
    // What the Reader's unit synthesis and audiobook export run with.
    std::weak_ptr<ReaderAudioSource> reader_audio;
    // The Story Studio's render queue and its render outside the queue.
    std::weak_ptr<StoryRenders> stories;
    // The speech commands' core: the voice profile import and the voice changer run with it.
    std::weak_ptr<tts::commands::SpeechCore> speech_commands;
    // The services that did not start, which the health check names.
    std::weak_ptr<MissingServices> missing;
};

inline constexpr std::string_view kNoSettings = "The settings are unavailable.";
inline constexpr std::string_view kNoTextPreviews = "The text previews are unavailable.";

class RouteState {
public:
    RouteState(std::weak_ptr<core::LoopbackToken> token,
               std::weak_ptr<settings::SettingsService> settings,
               std::weak_ptr<CorrectionRouteStore> corrections = {}, RouteManagers managers = {})
        : token_(std::move(token)),
          settings_(std::move(settings)),
          corrections_(std::move(corrections)),
          managers_(std::move(managers)) {}

    std::shared_ptr<core::LoopbackToken> token() const { return token_.lock(); }
    std::shared_ptr<settings::SettingsService> settings() const { return settings_.lock(); }
    std::shared_ptr<CorrectionRouteStore> corrections() const { return corrections_.lock(); }
    const RouteManagers& managers() const { return managers_; }

private:
    std::weak_ptr<core::LoopbackToken> token_;
    std::weak_ptr<settings::SettingsService> settings_;  // none: no legacy token to take over
    std::weak_ptr<CorrectionRouteStore> corrections_;    // none until the store is registered
    RouteManagers managers_;
};

}  // namespace wim_dax::http_api
