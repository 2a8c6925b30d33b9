/*
 * Locates the tesseract program and turns its tab-separated output into snippets. The lookup tries
 * an override, then the folders of the search path, and the answer is kept for the life of the
 * process. Parsing takes column positions from the header row, gathers word rows into line groups
 * and converts each group to one snippet. Rows that can't be used are dropped and unreadable
 * numbers get fallback values, so parsing reports no errors.
 */
#include "screen_context/tesseract_backup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/words.h"

namespace wim_dax::screen_context {
namespace {

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The values index kColumnNames, kDefaultPositions and the position arrays, so all of them must
// keep one order; kColumns stays last because it is their size.
enum Column { Level, Block, Par, Line, Left, Top, Width, Height, Conf, Text, kColumns };

constexpr std::array<std::string_view, kColumns> kColumnNames = {
    "level", "block_num", "par_num", "line_num", "left", "top", "width", "height", "conf", "text"};
constexpr std::array<std::size_t, kColumns> kDefaultPositions = {0, 2, 3, 4, 6, 7, 8, 9, 10, 11};

// The pieces are views into the given text, which must outlive them. Empty pieces are kept so that
// column numbers stay right: "a::b" cut at ':' gives "a", "" and "b". Empty text gives one empty
// piece, so the result always has a front.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t cut = text.find(separator);
        pieces.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(cut + 1);
    }
}

// The whole trimmed cell must be a number that fits 32 bits; "12px", an empty cell or an overflow
// gives nullopt. from_chars takes no leading plus, so it is removed first.
std::optional<std::int32_t> read_int(std::string_view cell) {
    cell = text::trim(cell);
    if (!cell.empty() && cell.front() == '+') {
        cell.remove_prefix(1);
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (error != std::errc() || end != cell.data() + cell.size() || cell.empty()) {
        return std::nullopt;
    }
    return value;
}

// A cell that isn't wholly a number becomes -1, which makes the parser skip the row.
float read_conf(std::string_view cell) {
    cell = text::trim(cell);
    float value = -1.0f;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return error == std::errc() && end == cell.data() + cell.size() && !cell.empty() ? value
                                                                                     : -1.0f;
}

// A name missing from the header keeps its default position; if a name occurs twice, the first one
// wins.
std::array<std::size_t, kColumns> column_positions(std::string_view header) {
    std::array<std::size_t, kColumns> positions = kDefaultPositions;
    const std::vector<std::string_view> cells = split(header, '\t');
    for (std::size_t column = 0; column < kColumns; ++column) {
        const auto found = std::ranges::find_if(cells, [&](std::string_view cell) {
            return text::equals_ignore_ascii_case(cell, kColumnNames[column]);
        });
        if (found != cells.end()) {
            positions[column] = static_cast<std::size_t>(found - cells.begin());
        }
    }
    return positions;
}

struct LineGroup {
    std::vector<std::string> words;
    std::vector<float> confidences;
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Needs w and h above zero and at least one confidence, which the parser ensures. Confidences of
// 90 and 80 give 0.85. In a 1000 by 500 image, a box from (100, 50) to (300, 100), counted from
// the top left, becomes x 0.1, y 0.8, width 0.2 and height 0.1.
BackupOcrSnippet to_snippet(const LineGroup& group, double w, double h) {
    float sum = 0.0f;
    for (const float confidence : group.confidences) {
        sum += confidence;
    }
    const float mean = sum / static_cast<float>(group.confidences.size()) / 100.0f;
    const double left = std::max<double>(static_cast<double>(group.x0), 0.0);
    const double top = std::max<double>(static_cast<double>(group.y0), 0.0);
    // A right or bottom edge that lies before its partner collapses onto it, giving size 0 instead
    // of a negative one.
    const double right = static_cast<double>(std::max(group.x1, group.x0));
    const double bottom = static_cast<double>(std::max(group.y1, group.y0));
    return {.text = text::join(group.words, " "),
            .confidence = std::clamp(mean, 0.0f, 1.0f),
            .x = std::min(left / w, 1.0),
            .y = std::clamp((h - bottom) / h, 0.0, 1.0),
            .width = std::min(std::max(right - left, 0.0) / w, 1.0),
            .height = std::min(std::max(bottom - top, 0.0) / h, 1.0)};
}

}  // namespace

std::optional<std::filesystem::path> find_tesseract_binary(const char* override_path,
                                                           const char* path) {
    if (override_path != nullptr && is_file(override_path)) {
        return std::filesystem::path(override_path);
    }
    if (path == nullptr) {
        return std::nullopt;
    }
    for (const std::string_view folder : split(path, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / "tesseract";
        if (candidate.is_absolute() && is_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

const std::optional<std::filesystem::path>& resolve_tesseract_binary() {
    // Initialised at the first call, thread-safe by the language; later changes to the environment
    // have no effect.
    static const std::optional<std::filesystem::path> resolved =
        find_tesseract_binary(std::getenv("WIM_DAX_TESSERACT"), std::getenv("PATH"));
    return resolved;
}

void report_backup_ocr_readiness() {
    if (const auto& tesseract = resolve_tesseract_binary()) {
        log::info("screen_context", "Backup OCR ready (system tessdata): tesseract={}",
                  tesseract->string());
        return;
    }
    log::debug("screen_context", "Backup OCR blocked: tesseract binary not found");
}

std::vector<BackupOcrSnippet> parse_tesseract_tsv(std::string_view tsv, std::uint32_t width,
                                                  std::uint32_t height) {
    if (tsv.empty() || width == 0 || height == 0) {
        return {};
    }
    std::vector<std::string_view> lines = split(tsv, '\n');
    const std::array<std::size_t, kColumns> at = column_positions(lines.front());
    const std::size_t highest = *std::ranges::max_element(at);
    using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
    // The map sorts by key, so order remembers the sequence in which the lines first appeared.
    std::map<Key, LineGroup> groups;
    std::vector<Key> order;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> cells = split(line, '\t');
        // With the default positions highest is 11, so a row needs 12 cells. An unreadable level
        // compares unequal to 5 and is skipped too.
        if (cells.size() <= highest || read_int(cells[at[Level]]) != 5) {
            continue;
        }
        const float confidence = read_conf(cells[at[Conf]]);
        const std::string_view text = text::trim(cells[at[Text]]);
        if (confidence < 0.0f || text.empty()) {
            continue;
        }
        // An unreadable number counts as 0 here, so a broken box cell doesn't lose the word.
        const auto cell = [&](Column column) { return read_int(cells[at[column]]).value_or(0); };
        const Key key{cell(Block), cell(Par), cell(Line)};
        // 64-bit sums keep left plus width from overflowing when both are near the 32-bit limit.
        const std::int64_t left = cell(Left);
        const std::int64_t top = cell(Top);
        const std::int64_t right = left + cell(Width);
        const std::int64_t bottom = top + cell(Height);
        auto [found, inserted] = groups.try_emplace(key);
        LineGroup& group = found->second;
        if (inserted) {
            order.push_back(key);
            group.x0 = left, group.y0 = top, group.x1 = right, group.y1 = bottom;
        } else {
            group.x0 = std::min(group.x0, left), group.y0 = std::min(group.y0, top);
            group.x1 = std::max(group.x1, right), group.y1 = std::max(group.y1, bottom);
        }
        group.words.emplace_back(text);
        group.confidences.push_back(confidence);
    }
    std::vector<BackupOcrSnippet> snippets;
    for (const Key& key : order) {
        snippets.push_back(to_snippet(groups.at(key), width, height));
    }
    return snippets;
}

}  // namespace wim_dax::screen_context
