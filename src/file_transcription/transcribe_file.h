#pragma once

// A media file transcribed with the file-transcription models the settings choose; what the
// transcribe_file command, the local API and the watch-folder jobs run.

#include <memory>
#include <string>

#include "correction_tracker/correction_store.h"
#include "file_transcription/file_transcription.h"

namespace wim_dax::file_transcription {

// Model ids the analysis catalogue no longer knows are replaced by their neutral ids, and the
// settings saved, before the transcription starts.
FileTranscriptionResult transcribe_file(const FileTranscriptionServices& services,
                                        const correction_tracker::CorrectionStore& store,
                                        const file_access::FileSource& path);

}  // namespace wim_dax::file_transcription
