#pragma once

// The audio-file commands of the pages: enhancement with its four engines, clean-up before
// transcription, and the status and install of the Demucs separation runtime.

#include <expected>
#include <memory>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"
#include "platform/tasks/task_runtime.h"

namespace wim_dax::commands::file_transcription {

struct AudioFileCommandServices {
    std::shared_ptr<tasks::TaskRuntime> runtime;    // none: the jobs run on the calling thread
    platform::EventSink* events = nullptr;          // required; outlives the commands
    std::shared_ptr<secrets::SecretStore> secrets;  // may be absent
};

std::expected<void, std::string> register_audio_file_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const AudioFileCommandServices> services);

}  // namespace wim_dax::commands::file_transcription
