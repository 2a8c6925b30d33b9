/*
 * Ties a file's lifetime to an object, deleting it in the destructor.
 */
#include "tts/reader_audio/private_files.h"

namespace wim_dax::tts::reader_audio {

// An empty path marks a guard that was released, moved from or never given a file.
FileRemoval::~FileRemoval() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

}  // namespace wim_dax::tts::reader_audio
