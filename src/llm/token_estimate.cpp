/*
 * Estimates tokens from character counts and derives the output limit from those estimates. Each
 * text is rounded up on its own before the sums are formed.
 */
#include "llm/token_estimate.h"

#include <algorithm>
#include <cmath>

#include "platform/text/utf8.h"

namespace wim_dax::llm {
namespace {

constexpr std::uint64_t kOutputFloor = 64;
constexpr std::uint64_t kOutputCeilingFloor = 256;
constexpr std::uint64_t kOutputCeilingMax = 4096;

}  // namespace

std::uint64_t estimate_tokens(std::string_view text) {
    // Adding 3 rounds up: 5 characters give 8 / 4 = 2, and empty text gives 0.
    return (text::char_count(text) + 3) / 4;
}

std::uint64_t prompt_token_estimate(std::string_view user_text,
                                    const std::optional<std::string>& system_prompt,
                                    const std::optional<nlohmann::ordered_json>& json_schema) {
    std::uint64_t estimate = estimate_tokens(user_text);
    if (system_prompt) {
        estimate += estimate_tokens(*system_prompt);
    }
    if (json_schema) {
        // The replace handler substitutes invalid UTF-8, where the default one would throw.
        estimate += estimate_tokens(
            json_schema->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    return estimate;
}

std::uint64_t output_token_limit(std::string_view user_text,
                                 const std::optional<std::string>& system_prompt) {
    const std::uint64_t user = estimate_tokens(user_text);
    const std::uint64_t input = user + (system_prompt ? estimate_tokens(*system_prompt) : 0);
    const auto scaled = static_cast<std::uint64_t>(std::ceil(1.3f * static_cast<float>(input)));
    // With 100 user and 1,000 system tokens, scaled is 1,430 but the ceiling is 256, so 256 is
    // returned. The ceiling never drops below 256, which keeps it above the floor, as std::clamp
    // requires.
    const std::uint64_t ceiling =
        std::min(std::max(kOutputCeilingFloor, 2 * user), kOutputCeilingMax);
    return std::clamp(scaled, kOutputFloor, ceiling);
}

}  // namespace wim_dax::llm
