#include "commands/corrections/dictionary_text_lines.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::commands::corrections {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

constexpr auto kPairSeparators = std::to_array<std::string_view>({"=>", "->", "→", "="});
constexpr auto kHeaderWords = std::to_array<std::string_view>(
    {"from", "term", "with", "spoken", "source", "phrase", "target", "replace", "written",
     "original", "shortcut", "corrected", "sourceterm", "targetterm", "translation"});
constexpr auto kOriginalColumns =
    std::to_array<std::string_view>({"replace", "trigger", "sourceterm", "original", "shortcut",
                                     "from", "term", "input", "spoken", "source"});
constexpr auto kCorrectedColumns = std::to_array<std::string_view>(
    {"to", "with", "word", "phrase", "output", "target", "targetterm", "replacement", "translation",
     "written", "corrected"});

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::ranges::find(words, word) != words.end();
}

std::string_view strip_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == '"') {
        text.remove_suffix(1);
    }
    return text;
}

char choose_delimiter(std::string_view line) {
    const auto tabs = std::ranges::count(line, '\t');
    const auto commas = std::ranges::count(line, ',');
    const auto semicolons = std::ranges::count(line, ';');
    const char chosen = tabs > commas ? '\t' : ',';
    return std::max(tabs, commas) > semicolons ? chosen : ';';
}

// Fields at `delimiter`, which is plain text inside double quotes; "" there is one quote.
std::vector<std::string> split_fields(std::string_view line, char delimiter) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == delimiter && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (std::string& field : fields) {
        field = std::string(strip_quotes(text::trim(field)));
    }
    return fields;
}

// A word-list entry without its flags: cut at the first unescaped slash, "\/" read as "/".
std::string without_flags(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == '/' ? std::string_view("/") : text.substr(i, 2);
            ++i;
            continue;
        }
        if (text[i] == '/') {
            break;
        }
        out += text[i];
    }
    return out;
}

template <std::size_t N>
std::optional<std::size_t> first_column(const std::vector<std::string>& names,
                                        const std::array<std::string_view, N>& words) {
    const auto found = std::ranges::find_if(names, [&](const auto& n) { return listed(words, n); });
    return found == names.end() ? std::nullopt
                                : std::optional(static_cast<std::size_t>(found - names.begin()));
}

class LineParser {
public:
    explicit LineParser(bool word_list) : word_list_(word_list) {}

    void parse(std::string_view raw) {
        const std::string_view line = text::trim(raw);
        if (line.empty() || line.starts_with("#") || line.starts_with("//")) {
            return;
        }
        if (std::exchange(first_line_, false) && word_list_ &&
            std::ranges::all_of(line, [](char c) { return c >= '0' && c <= '9'; })) {
            return;
        }
        for (const std::string_view separator : kPairSeparators) {
            if (const auto at = line.find(separator); at != std::string_view::npos) {
                add(text::trim(line.substr(0, at)), text::trim(line.substr(at + separator.size())));
                return;
            }
        }
        const char delimiter = choose_delimiter(line);
        if (line.find(delimiter) == std::string_view::npos) {
            single_field(line);
            return;
        }
        table_row(split_fields(line, delimiter));
    }

    std::vector<DictionaryImportEntry> take() { return std::move(entries_); }

private:
    void add(std::string_view original, std::string_view corrected) {
        if (auto entry = dictionary_entry_from_pair(original, corrected)) {
            entries_.push_back(std::move(*entry));
        }
    }

    void single_field(std::string_view line) {
        std::string text(strip_quotes(line));
        if (word_list_) {
            text = without_flags(text);
        }
        if (text::any_char(text, text::is_alphanumeric)) {
            add(text, text);
        }
    }

    void table_row(const std::vector<std::string>& fields) {
        if (fields.size() < 2) {
            single_field(fields.empty() ? std::string_view() : std::string_view(fields[0]));
            return;
        }
        if (!header_ && is_header(fields)) {
            header_.emplace();
            for (const std::string& field : fields) {
                header_->push_back(normalize_dictionary_field_name(field));
            }
            return;
        }
        const auto [original, corrected] = columns(fields.size());
        add(fields[original], fields[corrected]);
    }

    static bool is_header(const std::vector<std::string>& fields) {
        return std::ranges::any_of(fields, [](const std::string& field) {
            return listed(kHeaderWords, normalize_dictionary_field_name(field));
        });
    }

    // The original and corrected field of a row of `count` fields.
    std::pair<std::size_t, std::size_t> columns(std::size_t count) const {
        if (!header_) {
            return {0, 1};
        }
        const auto corrected = first_column(*header_, kCorrectedColumns);
        const auto original = first_column(*header_, kOriginalColumns);
        if (!corrected) {
            return {0, 1};
        }
        const std::size_t from = original.value_or(*corrected);
        if (from < count && *corrected < count) {
            return {from, *corrected};
        }
        return {0, 1};
    }

    bool word_list_;
    bool first_line_ = true;
    std::optional<std::vector<std::string>> header_;
    std::vector<DictionaryImportEntry> entries_;
};

}  // namespace

std::expected<std::vector<DictionaryImportEntry>, std::string> parse_dictionary_lines(
    std::string_view data, bool word_list) {
    if (!text::is_valid_utf8(data)) {
        return std::unexpected(
            std::string("Dictionary file must be UTF-8 text, JSON, or a plist."));
    }
    while (data.starts_with(kBom)) {
        data.remove_prefix(kBom.size());
    }
    LineParser parser(word_list);
    while (!data.empty()) {
        const std::size_t end = data.find('\n');
        std::string_view line = data.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        parser.parse(line);
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
    }
    return parser.take();
}

}  // namespace wim_dax::commands::corrections
