#pragma once

// One reading unit made ready for the page: its cached WAV (rendered first when missing), its
// length and one time span per word.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tts/reader_audio/reader_audio_cache.h"
#include "tts/reader_audio/reader_audio_services.h"
#include "tts/reader_audio/reader_word_timings.h"

namespace wim_dax::tts::reader_audio {

struct ReaderUnitRequest {
    std::string document_id;
    ReaderAudioCacheUnit unit;
    std::optional<float> playback_rate;
    std::optional<std::string> language;
};

struct ReaderAudioUnitRender {
    std::string path;
    std::uint32_t duration_ms = 0;
    std::vector<ReaderWordTiming> words;
    bool cache_hit = false;
    bool aligned = false;
};

// The rate and length checks, made before a place of the speech command queue is taken; the
// request with its rate clamped.
std::expected<ReaderUnitRequest, std::string> checked_reader_unit_request(
    ReaderUnitRequest request);

std::expected<ReaderAudioUnitRender, std::string> synthesize_reader_audio_unit(
    const ReaderAudioServices& services, ReaderUnitRequest request);

}  // namespace wim_dax::tts::reader_audio
