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

// The `siblings` of the listing; an absent key is an empty list.
std::expected<std::vector<HfSibling>, std::string> parse_hf_model_info(std::string_view text);

}  // namespace wim_dax::models
