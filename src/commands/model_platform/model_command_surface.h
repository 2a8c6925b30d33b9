#pragma once

// The eighteen model commands of the pages, registered by name with the command dispatcher.

#include <expected>
#include <string>

#include "models/model_services.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::commands::model_platform {

// get_available_models, get_model_info, get_model_platform_overview,
// get_model_platform_overview_json, download_model, delete_model, cancel_download,
// set_stt_platform_selection, set_tts_platform_selection, download_tts_hf_model,
// cancel_artifact_download, delete_tts_hf_model, set_active_model, get_current_model,
// get_transcription_model_status, is_model_loading, has_any_models_available and
// has_any_models_or_downloads. Arguments are decoded, and the shared objects a command needs
// looked up, before its work starts.
std::expected<void, std::string> register_model_commands(platform::CommandDispatcher& dispatcher,
                                                         models::ModelServices services);

}  // namespace wim_dax::commands::model_platform
