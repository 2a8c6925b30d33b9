/*
 * Turns the voice table printed by espeak-ng into VoiceInfo entries. list_macos_voices runs the
 * program and hands its output, converted to UTF-8, to parse_system_voices, which picks fields by
 * their position in each row.
 */
#include "tts/speech/system_voices.h"

#include <algorithm>
#include <sstream>

#include "models/program_output.h"

namespace wim_dax::tts {
namespace {

// Positions count from 0: the row "5 en-gb --/M English_(Great_Britain) gmw/en" gives the locale
// "en-gb" and the name "English (Great Britain)".
constexpr std::size_t kLanguageColumn = 1;
constexpr std::size_t kNameColumn = 3;
constexpr std::size_t kColumns = 5;

std::vector<std::string> columns_of(const std::string& line) {
    std::istringstream words(line);
    std::vector<std::string> columns;
    // Runs of spaces count as one break, so column widths do not matter; a blank line gives no
    // columns and is skipped by the caller.
    for (std::string word; words >> word;) {
        columns.push_back(std::move(word));
    }
    return columns;
}

}  // namespace

std::vector<VoiceInfo> parse_system_voices(std::string_view listing) {
    std::istringstream lines{std::string(listing)};
    std::vector<VoiceInfo> voices;
    std::string line;
    // On an empty listing this read fails, the loop never starts and the result is an empty list.
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        const auto columns = columns_of(line);
        if (columns.size() < kColumns) {
            continue;
        }
        std::string name = columns[kNameColumn];
        std::ranges::replace(name, '_', ' ');
        voices.push_back({.id = name,
                          .label = name,
                          .locale = columns[kLanguageColumn],
                          .engine = TtsEngineKind::System,
                          .installed = true,
                          .available = true});
    }
    return voices;
}

std::expected<std::vector<VoiceInfo>, std::string> list_macos_voices() {
    const auto listed = models::run_program({"espeak-ng", "--voices"});
    if (!listed) {
        return std::unexpected("Failed to enumerate system voices: " + listed.error());
    }
    return parse_system_voices(models::lossy_utf8(listed->standard_output));
}

}  // namespace wim_dax::tts
