#pragma once

// The two token list formats of the models: "tokens.txt" (token, then id) and "vocab.txt"
// (token, a space, id), with the blank token "<blk>".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "stt/engines/engine_error.h"

namespace wim_dax::stt::engines {

using TokenMap = std::unordered_map<std::int64_t, std::string>;

struct Vocabulary {
    // Indexed by token id; ids no line names hold "". U+2581 already became a space.
    std::vector<std::string> tokens;
    std::optional<std::uint32_t> blank_index;
};

// Ids above this are refused: a vocabulary is a dense list, so one absurd id would ask for
// billions of entries.
inline constexpr std::uint64_t kMaxVocabularyId = (1u << 24) - 1;

std::expected<TokenMap, EngineError> load_token_map(const std::filesystem::path& path);

std::expected<Vocabulary, EngineError> load_vocab(const std::filesystem::path& path);

}  // namespace wim_dax::stt::engines
