#pragma once

// Fetching a speech archive from the first of several sources that delivers it, then unpacking
// it into its folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/download_progress.h"
#include "platform/bridge/event_sink.h"

namespace wim_dax::tts {

struct TtsDownloadCandidate {
    std::string url;
    // Every source of an archive that holds programs carries one.
    std::optional<std::string> sha256;
};

// The build's digest unless the same-named environment variable is set; none when empty.
std::optional<std::string> digest_setting(const char* name, std::string_view built_in);

// Where a candidate's archive is stored: the URL after its last "/", else "tts-asset.tar.gz".
std::string tts_download_file_name(std::string_view url);

// Tries the candidates in order; the first download that arrives is unpacked into
// `destination` and its extraction's result is the answer. When all fail, the last error.
// Progress goes to `events` (domain "tts", the label as artifact id) when given.
std::expected<void, std::string> download_tts_archive(
    platform::EventSink* events, std::string_view label,
    const std::vector<TtsDownloadCandidate>& candidates, const std::filesystem::path& destination,
    const models::CancelFlag& cancel);

}  // namespace wim_dax::tts
