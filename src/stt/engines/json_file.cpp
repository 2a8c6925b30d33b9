/*
 * Loads a JSON file into a value and maps each stage to its own error kind: absence, then reading,
 * then parsing. The parser's exception is caught here and its text reordered by describe(), so
 * callers get a syntax error as a Config value.
 */
#include "stt/engines/json_file.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "stt/engines/file_io.h"

namespace wim_dax::stt::engines {
namespace {

// nlohmann writes "[json.exception.parse_error.101] parse error at line 1, column 3: <what>";
// ours is "<what> at line 1 column 3".
std::string describe(const nlohmann::json::parse_error& error) {
    const std::string_view text = error.what();
    // The first ": " ends the library's prefix; later ones belong to the description and are kept.
    const std::size_t separator = text.find(": ");
    if (separator == std::string_view::npos) {
        return std::string(text);
    }
    const std::string what(text.substr(separator + 2));
    unsigned long line = 0;
    unsigned long column = 0;
    const std::size_t at = text.find(" at line ");
    // Requiring the position to lie before the separator ignores " at line " inside the
    // description. If it is absent, npos is larger than the separator and the description is
    // returned alone.
    if (at < separator &&
        std::sscanf(text.data() + at, " at line %lu, column %lu", &line, &column) == 2) {
        return fmt::format("{} at line {} column {}", what, line, column);
    }
    return what;
}

}  // namespace

std::expected<nlohmann::json, EngineError> read_json_file(const std::filesystem::path& path) {
    if (!has_metadata(path)) {
        return std::unexpected(EngineError::model_not_found(path));
    }
    const auto text = read_file(path);
    if (!text) {
        return std::unexpected(text.error());
    }
    try {
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::parse_error& error) {
        return std::unexpected(EngineError::config(describe(error)));
    }
}

}  // namespace wim_dax::stt::engines
