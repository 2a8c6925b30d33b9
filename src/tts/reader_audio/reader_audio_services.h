#pragma once

// What the Reader audio commands work with: the speech manager (settings, recording flag,
// player and stop slot), the renderer of a unit's chunks and the limits of their helpers.

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "tts/reader_audio/reader_chunk_renderer.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts::reader_audio {

struct ReaderAudioOptions {
    // The aligner may run this long plus three times the audio it is given.
    std::chrono::milliseconds aligner_base_limit{60'000};
    // Where ffmpeg is looked for after WIM_DAX_FFMPEG and PATH.
    std::vector<std::filesystem::path> ffmpeg_folders{"/opt/homebrew/bin", "/usr/local/bin",
                                                      "/usr/bin", "/opt/local/bin"};
};

struct ReaderAudioServices {
    std::shared_ptr<TtsManager> manager;
    std::shared_ptr<ReaderChunkRenderer> renderer;
    ReaderAudioOptions options;
};

}  // namespace wim_dax::tts::reader_audio
