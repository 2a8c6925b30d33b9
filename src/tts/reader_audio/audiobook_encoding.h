#pragma once

// Encoding a joined Reader WAV as MP3 or M4B with ffmpeg: finding the program, the chapter
// metadata file, the cover picture and the argument list.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::tts::reader_audio {

enum class AudiobookFormat { Wav, Mp3, M4b };

struct ReaderAudiobookChapterMark {
    std::string title;
    std::uint32_t start_ms = 0;
    std::uint32_t end_ms = 0;
};

// WIM_DAX_FFMPEG, then each folder of PATH, then `folders`; the first regular file wins.
std::optional<std::filesystem::path> find_audiobook_ffmpeg(
    std::span<const std::filesystem::path> folders);

std::string escape_ffmetadata_value(std::string_view text);

std::string build_ffmetadata(const std::optional<std::string>& title,
                             const std::optional<std::string>& author,
                             std::span<const ReaderAudiobookChapterMark> marks);

// The decoded picture in the temporary folder, private to this user; none for anything unusable.
std::optional<std::filesystem::path> write_audiobook_cover(
    const std::optional<std::string>& cover_data_url);

// Every path is given as "file:" and its absolute form, so no name reads as an option or an
// address.
std::vector<std::string> audiobook_ffmpeg_arguments(
    AudiobookFormat format, const std::filesystem::path& wav, const std::filesystem::path& metadata,
    const std::optional<std::filesystem::path>& cover, const std::filesystem::path& output);

// Runs ffmpeg to its end; its failure texts are the export's.
std::expected<void, std::string> run_audiobook_ffmpeg(const std::filesystem::path& ffmpeg,
                                                      const std::vector<std::string>& arguments);

}  // namespace wim_dax::tts::reader_audio
