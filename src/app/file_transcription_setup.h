#pragma once

// File transcription over the application's managers, and the commands of the file page and
// of the model memory screens.

#include "file_transcription/file_transcription.h"
#include "file_transcription/watch_folder_host.h"
#include "history/speech_analysis_services.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"

namespace wim_dax::app {

// The managers a file transcription uses, as registered now.
file_transcription::FileTranscriptionServices file_transcription_services(
    const shell::AppHandle& app);

// The history's speaker analysis through file transcription; it holds the application weakly.
std::shared_ptr<history::FileTranscriber> history_file_transcriber(const shell::AppHandle& app);

// The watch folders' view of the application; it holds the application weakly.
std::shared_ptr<file_transcription::WatchFolderHost> watch_folder_host(const shell::AppHandle& app);

// Also the watch-folder and model memory commands.
void register_file_transcription_commands(const shell::AppHandle& app,
                                          platform::CommandDispatcher& dispatcher);

}  // namespace wim_dax::app
