#pragma once

// What every route reaches of the application: the local API token, the settings, the stored
// corrections and the managers. The application state owns them; a route finds one gone once
// the state is cleared, so that a server left running never keeps a manager alive.

#include <memory>
#include <string_view>

#include "actions/dictation/transcription_coordinator.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "core/secrets/loopback_token.h"
#include "history/history_manager.h"
#include "http_api/app_control.h"
#include "http_api/audio_file_transcriber.h"
#include "http_api/correction_route_store.h"
#include "http_api/file_transcription_source.h"
#include "http_api/missing_services.h"
#include "http_api/reader_audio_source.h"
#include "http_api/reader_transform_source.h"
#include "http_api/shortcut_bindings.h"
#include "http_api/speech_synthesis.h"
#include "http_api/story_renders.h"
#include "http_api/story_sound_generator.h"
#include "http_api/text_previews.h"
#include "models/model_services.h"
#include "models/transcription_control.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/tasks/task_runtime.h"
#include "screen_context/context_capture_manager.h"
#include "screen_context/ocr_models/ocr_commands.h"
#include "settings/settings_service.h"
#include "tts/commands/speech_core.h"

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
