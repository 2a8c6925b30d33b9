#pragma once

// A Reader document exported as one audiobook: each unit's audio taken from the cache (rendered
// there first when missing), joined with chapter marks, and kept as WAV or encoded by ffmpeg as
// MP3 or M4B with the chapters, title, author and cover.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_access/caller_files.h"
#include "tts/reader_audio/reader_audio_cache.h"
#include "tts/reader_audio/reader_audio_services.h"

namespace wim_dax::tts::reader_audio {

struct ReaderAudiobookChapter {
    std::string title;
    std::vector<ReaderAudioCacheUnit> units;
};

struct ReaderAudiobookRequest {
    std::string document_id;
    std::vector<ReaderAudiobookChapter> chapters;
    std::string output_path;
    std::string format;
    std::optional<float> playback_rate;
    std::optional<std::string> language;
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> cover_data_url;
    // A caller's output of this kind: the finished file takes its place only once what stands
    // there is judged. None: the finished file replaces whatever is at the path.
    std::optional<file_access::OutputFileKind> caller_output;
};

struct ReaderAudiobookResult {
    std::string output_path;
    std::uint64_t chapter_count = 0;
    std::uint64_t unit_count = 0;
    std::uint32_t duration_ms = 0;
    std::string format;
};

std::expected<ReaderAudiobookResult, std::string> export_reader_audiobook(
    const ReaderAudioServices& services, ReaderAudiobookRequest request);

// The body of an export, on its speech command thread. Whatever way it ends, the temporary WAV,
// the chapter file and the cover are gone afterwards.
std::expected<ReaderAudiobookResult, std::string> export_reader_audiobook_job(
    const ReaderAudioServices& services, const ReaderAudiobookRequest& request);

}  // namespace wim_dax::tts::reader_audio
