#pragma once

// The text of token ids from the checkpoint's tokenizer.json: SentencePiece pieces, '▁' for a
// space, special and blank tokens left out.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace wim_dax::stt::engines::parakeet_tdt {

class Tokens {
public:
    // Fails with a sentence when the file is missing or holds no vocabulary.
    static std::expected<Tokens, std::string> load(const std::filesystem::path& tokenizer_json);
    // As a model file keeps them: by id, empty for the special ones.
    explicit Tokens(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}

    const std::vector<std::string>& pieces() const { return pieces_; }

    std::string text(std::span<const int> ids) const;

private:
    Tokens() = default;

    std::vector<std::string> pieces_;  // by id; empty for the special ones
};

}  // namespace wim_dax::stt::engines::parakeet_tdt
