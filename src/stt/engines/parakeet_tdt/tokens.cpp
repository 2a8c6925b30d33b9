/*
 * Turns tokenizer.json into a table of pieces indexed by id, and token ids back into text.
 * Tokens::load parses the file and has Reading fill the table in two passes, the vocabulary first
 * and then the added tokens, which blank the special entries. Tokens::text only looks ids up in
 * that table, so an empty piece is what keeps a special token out of the text.
 */
#include "stt/engines/parakeet_tdt/tokens.h"

#include <fstream>
#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/text/printable_bytes.h"
#include "stt/engines/parakeet_tdt/model_file.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kWordStart = "\xe2\x96\x81";  // ▁

// A whole number the model file can keep a piece at, or nothing: JSON gives a negative id as a
// signed number and a positive one as unsigned.
std::optional<std::size_t> piece_index(const Json& id) {
    if (!id.is_number_integer()) {
        return std::nullopt;
    }
    // The signed test refuses -1; the unsigned one lets 1048575 through and refuses 1048576, which
    // is kMostPieces.
    const bool fits = id.is_number_unsigned()
                          ? id.get<std::uint64_t>() < kMostPieces
                          : id.get<std::int64_t>() >= 0 && id.get<std::int64_t>() < kMostPieces;
    return fits ? std::optional(id.get<std::size_t>()) : std::nullopt;
}

class Reading {
public:
    explicit Reading(const std::filesystem::path& path) : path_(path.string()) {}

    std::expected<std::vector<std::string>, std::string> pieces(const Json& json) {
        const Json& vocab = json.at("model").at("vocab");
        if (!vocab.is_object()) {
            return std::unexpected(
                fmt::format("The tokenizer {} gives model.vocab as {}, not an object of pieces.",
                            path_, vocab.type_name()));
        }
        std::vector<std::string> pieces;
        for (const auto& [piece, id] : vocab.items()) {
            const auto index = piece_index(id);
            if (!index) {
                return out_of_range(fmt::format("the piece '{}'", text::printable_bytes(piece)),
                                    id);
            }
            if (piece.size() > kMostPieceBytes) {
                return std::unexpected(
                    fmt::format("The tokenizer {} has a piece of {} bytes at id {}; a piece has "
                                "at most {}.",
                                path_, piece.size(), *index, kMostPieceBytes));
            }
            // Pieces come in the order of their text, not of their ids, so the table grows to the
            // largest id seen: id 7 in an empty table makes eight entries. Ids without a piece
            // stay empty strings and add nothing to the text.
            if (*index >= pieces.size()) {
                pieces.resize(*index + 1);
            }
            pieces[*index] = piece;
        }
        for (const auto& added : json.at("added_tokens")) {
            const auto index = piece_index(added.at("id"));
            if (!index) {
                return out_of_range("an added token", added.at("id"));
            }
            // An added token past the vocabulary has no entry to blank, and text() skips its id
            // anyhow.
            if (added.at("special").get<bool>() && *index < pieces.size()) {
                pieces[*index].clear();
            }
        }
        return pieces;
    }

private:
    std::unexpected<std::string> out_of_range(std::string_view what, const Json& id) const {
        return std::unexpected(
            fmt::format("The tokenizer {} gives {} the id {}, not a whole "
                        "number from 0 to {}.",
                        path_, what, text::printable_bytes(id.dump()), kMostPieces - 1));
    }

    std::string path_;
};

}  // namespace

std::expected<Tokens, std::string> Tokens::load(const std::filesystem::path& tokenizer_json) {
    std::ifstream in(tokenizer_json);
    if (!in) {
        return std::unexpected(
            fmt::format("The tokenizer {} cannot be opened.", tokenizer_json.string()));
    }
    Tokens tokens;
    // A missing key or a value of the wrong type throws from at() or get(), just as bad JSON
    // throws from parse(), so this one catch covers the whole of pieces().
    try {
        auto pieces = Reading(tokenizer_json).pieces(Json::parse(in));
        if (!pieces) {
            return std::unexpected(pieces.error());
        }
        tokens.pieces_ = std::move(*pieces);
    } catch (const Json::exception& e) {
        return std::unexpected(fmt::format("The tokenizer {} is not readable: {}",
                                           tokenizer_json.string(),
                                           text::printable_bytes(e.what())));
    }
    if (tokens.pieces_.empty()) {
        return std::unexpected(
            fmt::format("The tokenizer {} holds no vocabulary.", tokenizer_json.string()));
    }
    return tokens;
}
std::string Tokens::text(std::span<const int> ids) const {
    std::string text;
    for (const int id : ids) {
        if (id < 0 || static_cast<std::size_t>(id) >= pieces_.size()) {
            continue;  // the blank and the durations lie past the vocabulary
        }
        const std::string& piece = pieces_[static_cast<std::size_t>(id)];
        // The piece is walked byte by byte: the marker's three bytes become one space, and other
        // UTF-8 passes unchanged. compare() clips at the piece's end, so a tail shorter than the
        // marker is copied as it is.
        for (std::size_t at = 0; at < piece.size();) {
            if (piece.compare(at, kWordStart.size(), kWordStart) == 0) {
                text += ' ';
                at += kWordStart.size();
            } else {
                text += piece[at++];
            }
        }
    }
    // The pieces "▁he", "llo" and "▁you" have given " hello you" by now; the first word's space
    // goes, and only that one.
    if (text.starts_with(' ')) {
        text.erase(0, 1);
    }
    return text;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
