#pragma once

// How Reader audio reaches speech synthesis: one text rendered to chunk files by the engine,
// voice and tuning its preset selects.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "tts/speak_request.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts::reader_audio {

class ReaderChunkRenderer {
public:
    virtual ~ReaderChunkRenderer() = default;
    // Blocks until done; the chunk files in speaking order, which the caller reads and deletes.
    virtual std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        const SpeakRequest& request, const StopFlag& stop) = 0;
};

}  // namespace wim_dax::tts::reader_audio
