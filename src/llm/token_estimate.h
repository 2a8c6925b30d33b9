#pragma once

// Rough token counts of chat texts and the output limit derived from them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wim_dax::llm {

// Unicode characters divided by 4, rounded up.
std::uint64_t estimate_tokens(std::string_view text);

// The user text, the system prompt and the compact schema text together.
std::uint64_t prompt_token_estimate(std::string_view user_text,
                                    const std::optional<std::string>& system_prompt,
                                    const std::optional<nlohmann::ordered_json>& json_schema);

// 1.3 times the estimates of the user text and the system prompt, at least 64. The ceiling
// grows with the user text (twice its estimate, at least 256 and at most 4,096), so that a long
// dictation is never cut short.
std::uint64_t output_token_limit(std::string_view user_text,
                                 const std::optional<std::string>& system_prompt);

}  // namespace wim_dax::llm
