#include "stt/engines/parakeet_tdt/tokens.h"

#include <fstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "platform/text/printable_bytes.h"

namespace wim_dax::stt::engines::parakeet_tdt {
namespace {

constexpr std::string_view kWordStart = "\xe2\x96\x81";  // ▁

}  // namespace

std::expected<Tokens, std::string> Tokens::load(const std::filesystem::path& tokenizer_json) {
    std::ifstream in(tokenizer_json);
    if (!in) {
        return std::unexpected(
            fmt::format("The tokenizer {} cannot be opened.", tokenizer_json.string()));
    }
    Tokens tokens;
    try {
        const auto json = nlohmann::json::parse(in);
        for (const auto& [piece, id] : json.at("model").at("vocab").items()) {
            const auto index = id.get<std::size_t>();
            if (index >= tokens.pieces_.size()) {
                tokens.pieces_.resize(index + 1);
            }
            tokens.pieces_[index] = piece;
        }
        for (const auto& added : json.at("added_tokens")) {
            const auto index = added.at("id").get<std::size_t>();
            if (added.at("special").get<bool>() && index < tokens.pieces_.size()) {
                tokens.pieces_[index].clear();
            }
        }
    } catch (const nlohmann::json::exception& e) {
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
        for (std::size_t at = 0; at < piece.size();) {
            if (piece.compare(at, kWordStart.size(), kWordStart) == 0) {
                text += ' ';
                at += kWordStart.size();
            } else {
                text += piece[at++];
            }
        }
    }
    if (text.starts_with(' ')) {
        text.erase(0, 1);
    }
    return text;
}

}  // namespace wim_dax::stt::engines::parakeet_tdt
