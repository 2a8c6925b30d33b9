#include "llm/provider_models.h"

#include <fmt/core.h>

#include "llm/llm_http_client.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"

namespace wim_dax::llm {
namespace {

std::optional<std::string> text_member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

std::vector<std::string> model_names_of(const nlohmann::json& answer) {
    std::vector<std::string> names;
    if (answer.is_array()) {
        for (const auto& element : answer) {
            if (element.is_string()) {
                names.push_back(element.get<std::string>());
            }
        }
        return names;
    }
    if (!answer.is_object()) {
        return names;
    }
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_array()) {
        return names;
    }
    for (const auto& element : *data) {
        if (!element.is_object()) {
            continue;
        }
        if (auto name =
                text_member(element, "id").or_else([&] { return text_member(element, "name"); })) {
            names.push_back(std::move(*name));
        }
    }
    return names;
}

std::expected<std::vector<std::string>, std::string> fetch_provider_models(
    std::string_view api_key, const settings::PostProcessProvider& provider,
    const LlmHttpLimits& limits) {
    const std::string url = fmt::format("{}/models", without_trailing_slashes(provider.base_url));
    log::debug("wim_dax::llm_client", "Fetching models from: {}", url);
    auto client = build_llm_http_client(provider, api_key, limits);
    if (!client) {
        return std::unexpected(client.error());
    }
    auto response = client->get(url);
    if (!response) {
        return std::unexpected(fmt::format("Failed to fetch models: {}", response.error().message));
    }
    if (!is_success(response->status())) {
        return std::unexpected(fmt::format("Model list request failed ({}): {}",
                                           status_with_reason(response->status()),
                                           error_body_or(*response, "Unknown error")));
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(fmt::format("Failed to parse response: {}", body.error().message));
    }
    auto parsed = json::parse_json_text(*body);
    if (!parsed) {
        return std::unexpected(fmt::format("Failed to parse response: {}", parsed.error()));
    }
    return model_names_of(*parsed);
}

}  // namespace wim_dax::llm
