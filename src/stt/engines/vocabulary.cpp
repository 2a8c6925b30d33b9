/*
 * Reads the two token list formats into memory, one sparse and one dense. Both loaders read the
 * whole file, walk it line by line and pass over lines without a separator or a parsable id, so
 * only a failed read or, for the dense list, an id over the limit is an error. The sparse map
 * splits at the last white space of a line, the dense list at the first space.
 */
#include "stt/engines/vocabulary.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/engines/file_io.h"
#include "stt/engines/text.h"

namespace wim_dax::stt::engines {
namespace {

constexpr std::string_view kTarget = "sonquill::decode::tokens";

// Calls `use` with each line of `text`, split at '\n' with one '\r' before it removed.
template <typename Use>
void for_each_line(std::string_view text, Use use) {
    // Text that ends in '\n' yields no empty line after it, while empty lines in the middle are
    // passed on.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        use(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

// An optional '+' (or, for signed types, '-'), then only decimal digits, within range.
template <typename Int>
std::optional<Int> parse_decimal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars takes a '-' itself for signed types, so without this test "+-5" would be read
        // as -5.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so "12a" succeeds with `end` short of
    // the text; comparing `end` refuses it. Empty text and out-of-range values come back as
    // errors.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Start of the last white-space character of `line`, and its length; npos when there is none.
std::pair<std::size_t, std::size_t> last_whitespace(std::string_view line) {
    std::pair<std::size_t, std::size_t> found{std::string_view::npos, 0};
    // Decodes from the front because white space may take several bytes in UTF-8; the caller needs
    // the length to step over the whole character.
    for (std::size_t pos = 0; pos < line.size();) {
        const text::Utf8Char c = text::decode_utf8_at(line, pos);
        if (c.valid && text::is_white_space(c.code)) {
            found = {pos, c.length};
        }
        pos += c.length;
    }
    return found;
}

}  // namespace

std::expected<TokenMap, EngineError> load_token_map(const std::filesystem::path& path) {
    const auto text = read_text_file(path);
    if (!text) {
        return std::unexpected(text.error());
    }
    TokenMap tokens;
    for_each_line(*text, [&](std::string_view line) {
        line = text::trim(line);
        const auto [space, length] = last_whitespace(line);
        if (space == std::string_view::npos) {
            return;
        }
        const auto id = parse_decimal<std::int64_t>(line.substr(space + length));
        if (id) {
            // A later line with the same id replaces the earlier token.
            tokens[*id] = std::string(line.substr(0, space));
        }
    });
    log::info(kTarget, "Loaded {} tokens from {}", tokens.size(), path.string());
    return tokens;
}

std::expected<Vocabulary, EngineError> load_vocab(const std::filesystem::path& path) {
    const auto text = read_text_file(path);
    if (!text) {
        return std::unexpected(text.error());
    }
    // The views point into `text`, which must outlive this list; tokens are copied only once the
    // size of the vocabulary is known.
    std::vector<std::pair<std::string_view, std::uint64_t>> pairs;
    std::uint64_t largest = 0;
    std::optional<std::uint32_t> blank;
    std::optional<std::uint64_t> too_large;
    for_each_line(*text, [&](std::string_view line) {
        line = text::trim_end(line);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            return;
        }
        const std::string_view token = line.substr(0, space);
        const std::string_view rest = line.substr(space + 1);
        // Only the field up to the next space is the id, so "a 5 x" gives 5; without a further
        // space the whole rest is parsed.
        const auto id = parse_decimal<std::uint64_t>(rest.substr(0, rest.find(' ')));
        if (!id) {
            return;
        }
        if (*id > kMaxVocabularyId) {
            // Keeps the first oversized id for the message. The return leaves only this line, so
            // the error is raised after the walk, before anything is sized by an id.
            too_large = too_large.value_or(*id);
            return;
        }
        if (token == "<blk>") {
            blank = static_cast<std::uint32_t>(*id);
        }
        pairs.emplace_back(token, *id);
        largest = std::max(largest, *id);
    });
    if (too_large) {
        return std::unexpected(EngineError::config(fmt::format(
            "Token id {} in {} is larger than {}, the largest id a vocabulary may hold.",
            *too_large, path.string(), kMaxVocabularyId)));
    }
    // Ids 0 and 3 alone give four entries, with 1 and 2 left empty. A file with no usable line
    // still gives one empty entry, as `largest` stays 0.
    Vocabulary vocabulary{.tokens = std::vector<std::string>(largest + 1), .blank_index = blank};
    for (const auto& [token, id] : pairs) {
        vocabulary.tokens[id] = replace_word_boundary(token);
    }
    log::info(kTarget, "Loaded {} vocab tokens from {}", vocabulary.tokens.size(), path.string());
    return vocabulary;
}

}  // namespace wim_dax::stt::engines
