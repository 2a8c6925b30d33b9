#pragma once

// What transcribing and summarising a meeting need of the rest of the application.

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "history/speaker_analysis.h"
#include "history/speech_analysis_services.h"
#include "llm/chat_call.h"
#include "llm/platform_bridge.h"
#include "meeting_capture/meeting_manager.h"
#include "models/model_info.h"
#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"
#include "platform/tasks/task_runtime.h"
#include "settings/settings_types.h"

namespace wim_dax::meeting_capture {

class MeetingAnalysisHost {
public:
    virtual ~MeetingAnalysisHost() = default;
    virtual settings::AppSettings get_settings() = 0;
    // May correct and save the settings.
    virtual history::SpeechAnalysisModels resolve_speech_analysis_models() = 0;
    // The engine of the catalogue's model `model_id`; none when no model has it.
    virtual std::optional<models::EngineType> model_engine(std::string_view model_id) = 0;
    virtual bool has_transcription_manager() = 0;
    // A dictation recording is in progress; false without a recording manager.
    virtual bool is_dictation_recording() = 0;
};

struct MeetingAnalysisServices {
    std::shared_ptr<MeetingCaptureManager> manager;
    std::shared_ptr<platform::EventSink> events;
    std::weak_ptr<tasks::TaskRuntime> runtime;
    std::shared_ptr<MeetingAnalysisHost> host;
    std::shared_ptr<history::FileTranscriber> transcriber;  // one island file at a time
    std::shared_ptr<secrets::SecretStore> secrets;          // provider keys; none: no key is sent
    std::shared_ptr<const llm::LlmAppContext> llm;          // the built-in local model server
    const llm::PlatformBridge* platform = &llm::system_platform_bridge();
    std::chrono::milliseconds dictation_poll{250};
};

}  // namespace wim_dax::meeting_capture
