#pragma once

// The shared objects the model commands work with, as the application registers them once.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_service.h"

namespace wim_dax::models {

class ModelManager;
class TranscriptionControl;
class TtsManager;
class LocalLlmServer;
class HfCollectionClient;

// Whether a queued or running render casts one of these voice presets: a model they use must
// stay until the render ends.
using PendingRenderUse = std::function<bool(const std::set<std::string, std::less<>>& preset_ids)>;

struct ModelServices {
    settings::SettingsService* settings = nullptr;  // required
    platform::EventSink* events = nullptr;          // required: events to every window
    std::shared_ptr<ModelManager> models;           // the storage refresh copes without one
    std::shared_ptr<TranscriptionControl> transcription;
    std::shared_ptr<TtsManager> tts;
    std::shared_ptr<LocalLlmServer> local_llm;      // none while no local server can run
    HfCollectionClient* collections = nullptr;      // default: the process-wide client
    std::shared_ptr<secrets::SecretStore> secrets;  // where a saved Hugging Face token lies
    PendingRenderUse pending_render_use;            // none: no render is ever pending
};

}  // namespace wim_dax::models
