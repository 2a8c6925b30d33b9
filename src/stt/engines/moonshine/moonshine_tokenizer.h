#pragma once

// The vocabulary of a Moonshine model directory ("tokenizer.json") and the sentencepiece rules
// that turn token ids into text: byte pieces such as <0x0A>, word marks that become spaces, and
// no leading space.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "stt/engines/engine_error.h"

namespace wim_dax::stt::engines::moonshine {

struct Tokenizer {
    std::unordered_map<std::uint32_t, std::string> vocab;
    std::vector<std::uint32_t> special_token_ids;  // in the order of "added_tokens"
};

std::expected<Tokenizer, EngineError> load_tokenizer_json(const std::filesystem::path& model_dir);

// Special and unknown ids are dropped; invalid UTF-8 becomes U+FFFD. Never fails.
std::string decode_tokens(const std::unordered_map<std::uint32_t, std::string>& vocab,
                          std::span<const std::uint32_t> special_token_ids,
                          std::span<const std::int64_t> ids);

}  // namespace wim_dax::stt::engines::moonshine
