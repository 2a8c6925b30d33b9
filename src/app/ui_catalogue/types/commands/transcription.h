#pragma once

// The boundary types described under the module path "commands::transcription" that have a
// C++ type.

#include "app/ui_catalogue/types/module_group.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "file_transcription/demucs_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

inline constexpr ModuleGroup<commands::file_transcription::ModelLoadStatus,
                             commands::file_transcription::WatchFolderExistingFile,
                             commands::file_transcription::WatchFolderTranscriptStatus,
                             file_transcription::DemucsRuntimeStatus>
    kCommandsTranscriptionTypes{"commands::transcription"};

}  // namespace wim_dax::app::ui_catalogue::types
