#pragma once

// The model names an OpenAI-compatible provider offers.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "llm/chat_call.h"
#include "settings/settings_types.h"

namespace wim_dax::llm {

// GET `base_url` + "/models", reduced to the names in the order of the answer.
std::expected<std::vector<std::string>, std::string> fetch_provider_models(
    std::string_view api_key, const settings::PostProcessProvider& provider,
    const LlmHttpLimits& limits = {});

// {"data": [...]} gives each object's `id`, else its `name`; a top-level array gives its texts;
// anything else gives nothing.
std::vector<std::string> model_names_of(const nlohmann::json& answer);

}  // namespace wim_dax::llm
