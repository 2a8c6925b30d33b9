#pragma once

// How the audiobook export route turns a document into reading units and chapters, and names
// the file it writes when the client names none.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader_document.h"
#include "tts/reader_audio/reader_audiobook_export.h"

namespace wim_dax::http_api {

// Characters (Unicode scalar values) of one reading unit at most.
inline constexpr std::size_t kReaderUnitCharacters = 480;

struct ReaderChunk {
    std::string text;
    std::uint64_t paragraph = 0;
    std::uint64_t chunk = 0;
};

// Cuts the collected paragraph into chunks appended to `chunks`, moves `paragraph_number` on
// when at least one came out, and always empties `paragraph`.
void chunk_reader_paragraph(std::vector<ReaderChunk>& chunks, std::string& paragraph,
                            std::uint64_t& paragraph_number);

// The section choices of one export: a voice by section index, and the sections left out.
struct ReaderSectionVoices {
    std::map<std::uint64_t, std::optional<std::string>> presets;
    std::set<std::uint64_t> excluded;
};

// One chapter per section that yields a unit, in document order; no more than `unit_limit`
// units in all.
std::vector<tts::reader_audio::ReaderAudiobookChapter> reader_export_chapters(
    std::span<const reader::ReaderDocumentSection> sections, const ReaderSectionVoices& voices,
    const std::optional<std::string>& default_preset, std::optional<std::uint64_t> unit_limit);

// "wav", "mp3" or "m4b".
std::string normalize_reader_export_format(const std::optional<std::string>& format);

// "{stem}-{uuid}.{format}", the stem made of the source's file stem in letters, digits and "_"
// joined by "-", or "reader-export".
std::string reader_export_file_name(const std::filesystem::path& source, std::string_view uuid,
                                    std::string_view format);

}  // namespace wim_dax::http_api
