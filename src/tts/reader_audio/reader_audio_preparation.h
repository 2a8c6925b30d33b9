#pragma once

// A whole document's units rendered into the cache ahead of reading, with word alignment for
// those still without timings, and the cache's status without rendering anything.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tts/reader_audio/reader_audio_cache.h"
#include "tts/reader_audio/reader_audio_services.h"

namespace wim_dax::tts::reader_audio {

struct ReaderDocumentAudioRequest {
    std::string document_id;
    std::vector<ReaderAudioCacheUnit> units;
    std::optional<float> playback_rate;
    std::optional<std::string> language;
};

struct ReaderAudioCachePrepareResult {
    std::uint64_t total_count = 0;
    std::uint64_t reused_count = 0;
    std::uint64_t generated_count = 0;
    std::uint64_t cache_bytes = 0;
};

struct ReaderAudioCacheStatus {
    std::uint64_t total_count = 0;
    std::uint64_t ready_count = 0;
    std::uint64_t missing_count = 0;
    std::uint64_t cache_bytes = 0;
};

// The sizes of the regular files in the document's cache folder (sub-folders not entered); 0
// without a folder.
std::expected<std::uint64_t, std::string> reader_audio_cache_bytes(std::string_view document_id);

std::expected<ReaderAudioCachePrepareResult, std::string> prepare_reader_audio_cache(
    const ReaderAudioServices& services, ReaderDocumentAudioRequest request);

// The body of a preparation, on its speech command thread.
std::expected<ReaderAudioCachePrepareResult, std::string> build_reader_audio_cache(
    const ReaderAudioServices& services, const ReaderDocumentAudioRequest& request);

std::expected<ReaderAudioCacheStatus, std::string> get_reader_audio_cache_status(
    const ReaderAudioServices& services, ReaderDocumentAudioRequest request);

}  // namespace wim_dax::tts::reader_audio
