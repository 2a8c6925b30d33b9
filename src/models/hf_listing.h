#pragma once

// The part of a Hugging Face repository listing that the snapshot download reads.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::models {

struct HfSibling {
    std::string rfilename;
    std::optional<std::uint64_t> size;
};

enum class HfSiblings { MayBeAbsent, Required };

// The `siblings` of the listing; an absent key is an empty list unless it is required.
std::expected<std::vector<HfSibling>, std::string> parse_hf_model_info(
    std::string_view text, HfSiblings siblings = HfSiblings::MayBeAbsent);

}  // namespace wim_dax::models
