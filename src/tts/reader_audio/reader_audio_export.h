#pragma once

// Reader text units rendered afresh (not from the cache) into one WAV file, with a short
// silence between units, written beside the destination and moved onto it when complete.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tts/reader_audio/reader_audio_services.h"

namespace wim_dax::tts::reader_audio {

struct ReaderAudioExportUnit {
    std::string text;
    std::optional<std::string> preset_id;
};

struct ReaderAudioExportRequest {
    std::vector<ReaderAudioExportUnit> units;
    std::string output_path;
    std::optional<float> playback_rate;
};

struct ReaderAudioExportResult {
    std::string output_path;
    std::uint64_t unit_count = 0;
    std::uint32_t duration_ms = 0;
};

std::expected<ReaderAudioExportResult, std::string> export_reader_audio(
    const ReaderAudioServices& services, ReaderAudioExportRequest request);

// The body of an export, on its speech command thread. Whatever way it ends, no temporary WAV
// and no chunk file is left behind.
std::expected<ReaderAudioExportResult, std::string> export_reader_audio_job(
    const ReaderAudioServices& services, const ReaderAudioExportRequest& request);

}  // namespace wim_dax::tts::reader_audio
