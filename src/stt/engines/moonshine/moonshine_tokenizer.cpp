/*
 * Reads the id-to-piece map and the special ids from JSON, then uses both to turn token ids into
 * text. Pieces are joined as raw bytes and decoded as UTF-8 only at the end, because one character
 * may be spread over several byte pieces.
 */
#include "stt/engines/moonshine/moonshine_tokenizer.h"

#include <algorithm>
#include <charconv>

#include "platform/text/utf8.h"
#include "stt/engines/json_file.h"
#include "stt/engines/text.h"

namespace wim_dax::stt::engines::moonshine {
namespace {

// A non-negative JSON integer (not a fraction or an exponent form), as its low 32 bits.
std::optional<std::uint32_t> token_id(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        // Larger ids wrap: 4294967298 becomes 2. decode_tokens narrows its ids in the same way, so
        // both sides use the same keys.
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

// The byte of a piece such as <0x0A>, or nullopt for an ordinary piece.
std::optional<char> byte_piece(std::string_view piece) {
    // Exactly two characters remain between the prefix and the closing bracket.
    if (piece.size() != 6 || !piece.starts_with("<0x") || piece.back() != '>') {
        return std::nullopt;
    }
    const std::string_view hex = piece.substr(3, 2);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // Parsing must use up both digits: for <0x0G> it stops after the 0, so the piece counts as
    // ordinary text.
    if (error != std::errc() || end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return static_cast<char>(value);
}

EngineError no_vocabulary() {
    return EngineError::config("No vocabulary found in tokenizer.json");
}

}  // namespace

std::expected<Tokenizer, EngineError> load_tokenizer_json(const std::filesystem::path& model_dir) {
    const auto document = read_json_file(model_dir / "tokenizer.json");
    if (!document) {
        return std::unexpected(document.error());
    }
    // Each level is checked before it is indexed, because operator[] on a const JSON object needs
    // an existing key.
    if (!document->is_object() || !document->contains("model") ||
        !(*document)["model"].is_object() || !(*document)["model"].contains("vocab")) {
        return std::unexpected(no_vocabulary());
    }
    const nlohmann::json& vocab = (*document)["model"]["vocab"];
    if (!vocab.is_object()) {
        return std::unexpected(no_vocabulary());
    }
    Tokenizer tokenizer;
    // Members come in ascending byte order of their names, so the last name wins an id.
    for (const auto& [piece, value] : vocab.items()) {
        if (const auto id = token_id(value)) {
            tokenizer.vocab[*id] = piece;
        }
    }
    // Entries with unusable ids were skipped above, so a vocabulary made up of nothing else also
    // ends here.
    if (tokenizer.vocab.empty()) {
        return std::unexpected(no_vocabulary());
    }
    // The list is optional; without it no id is special and loading still succeeds.
    const auto added = document->find("added_tokens");
    if (added == document->end() || !added->is_array()) {
        return tokenizer;
    }
    for (const auto& token : *added) {
        // A non-object entry gets the end iterator and is skipped by the test below before
        // anything is read through it.
        const auto special = token.is_object() ? token.find("special") : token.end();
        if (!token.is_object() || special == token.end() || !special->is_boolean() ||
            !special->get<bool>() || !token.contains("id")) {
            continue;
        }
        if (const auto id = token_id(token["id"])) {
            tokenizer.special_token_ids.push_back(*id);
        }
    }
    return tokenizer;
}

std::string decode_tokens(const std::unordered_map<std::uint32_t, std::string>& vocab,
                          std::span<const std::uint32_t> special_token_ids,
                          std::span<const std::int64_t> ids) {
    std::string bytes;
    for (const std::int64_t id : ids) {
        const auto low = static_cast<std::uint32_t>(id);
        if (std::ranges::find(special_token_ids, low) != special_token_ids.end()) {
            continue;
        }
        const auto found = vocab.find(low);
        if (found == vocab.end()) {
            continue;
        }
        if (const auto byte = byte_piece(found->second)) {
            // Appended undecoded: <0xC3> followed by <0xA9> becomes one "é" when the whole string
            // is decoded.
            bytes += *byte;
        } else {
            bytes += replace_word_boundary(found->second);
        }
    }
    std::string text = text::utf8_lossy(bytes);
    // Removes one space only, the one left by the first word's mark; a second one would stay.
    if (text.starts_with(' ')) {
        text.erase(0, 1);
    }
    return text;
}

}  // namespace wim_dax::stt::engines::moonshine
