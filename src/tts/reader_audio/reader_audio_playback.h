#pragma once

// One reading unit played through the application's output: rendered into the cache first when
// missing, then sounded as the current playback of the speech manager, which `tts_stop` and any
// newer speech stop.

#include <expected>
#include <string>

#include "tts/reader_audio/reader_audio_services.h"
#include "tts/reader_audio/reader_unit_synthesis.h"

namespace wim_dax::tts::reader_audio {

struct ReaderAudioCachePlayResult {
    bool cache_hit = false;
};

// Answers when the unit has played to its end, was stopped, or failed.
std::expected<ReaderAudioCachePlayResult, std::string> play_reader_audio_unit(
    const ReaderAudioServices& services, ReaderUnitRequest request);

}  // namespace wim_dax::tts::reader_audio
