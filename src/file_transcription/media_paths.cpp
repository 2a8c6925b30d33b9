/*
 * Decides by name alone which files count as media, which name a transcript gets and whether a
 * path sits under a folder; the disk is never consulted.
 */
#include "file_transcription/media_paths.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::file_transcription {
bool is_supported_media_path(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A name whose only dot leads, such as ".wav", has no extension here, while "Talk.MP3" has its
    // dot at 4 and yields "mp3".
    if (name == ".." || dot == std::string::npos || dot == 0) {
        return false;
    }
    const std::string extension = text::to_lower_ascii(name.substr(dot + 1));
    if (extension.empty() || !text::is_valid_utf8(extension)) {
        return false;
    }
    return std::ranges::find(kMediaExtensions, extension) != kMediaExtensions.end();
}

std::string_view output_extension(settings::WatchFolderOutputFormat format) {
    switch (format) {
        case settings::WatchFolderOutputFormat::Srt:
            return "srt";
        case settings::WatchFolderOutputFormat::Vtt:
            return "vtt";
        case settings::WatchFolderOutputFormat::Text:
            break;
    }
    return "txt";
}

std::filesystem::path transcript_path(const std::filesystem::path& source,
                                      settings::WatchFolderOutputFormat format) {
    std::filesystem::path out = source;
    out.replace_extension(output_extension(format));
    return out;
}

// Compares whole components, so "/a/bc" is not within "/a/b"; ".." and links are not resolved.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A folder written "/a/b/" iterates as "/", "a", "b" and an empty part, which must not be
        // matched against the path's next component.
        if (f->empty() && std::next(f) == folder.end()) {
            return true;  // a trailing separator
        }
        if (p == path.end() || *p != *f) {
            return false;
        }
    }
    return true;
}

}  // namespace wim_dax::file_transcription
