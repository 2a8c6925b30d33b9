#include "llm/refine_models/hf_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/core.h>

#include "llm/refine_models/refine_names.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::llm::refine_models {
namespace {

constexpr std::size_t kCollectionLimit = 32;
constexpr std::size_t kSearchLimit = 8;
constexpr std::string_view kHubSite = "huggingface.co";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The trimmed id, kept unless empty or already there.
bool keep_id(std::vector<std::string>& kept, std::string_view id) {
    const std::string trimmed(text::trim_ascii(id));
    if (trimmed.empty() || std::ranges::find(kept, trimmed) != kept.end()) {
        return false;
    }
    kept.push_back(trimmed);
    return true;
}

// The answer's body as JSON; the error is the reader's or the parser's text.
std::expected<nlohmann::json, std::string> json_body(http::Response& response) {
    auto body = response.read_all();
    if (!body) {
        return std::unexpected(body.error().message);
    }
    return json::parse_json_text(*body);
}

std::expected<std::vector<std::string>, std::string> collection_ids(const http::Client& client,
                                                                    const std::string& slug) {
    auto response = client.send({.url = hf_base_url() + "/api/collections/" + slug});
    if (!response) {
        return std::unexpected(fmt::format("Failed to query Hugging Face collection '{}': {}", slug,
                                           response.error().message));
    }
    const auto parse_error = [&](std::string_view error) {
        return std::unexpected(
            fmt::format("Failed to parse Hugging Face collection '{}': {}", slug, error));
    };
    const auto parsed = json_body(*response);
    if (!parsed) {
        return parse_error(parsed.error());
    }
    if (!parsed->is_object()) {
        return parse_error("invalid type: expected struct HfCollectionInfo");
    }
    const auto items = parsed->find("items");
    if (items == parsed->end()) {
        return parse_error("missing field `items`");
    }
    if (!items->is_array()) {
        return parse_error("invalid type: expected a sequence for `items`");
    }
    std::vector<std::string> kept;
    for (const auto& item : *items) {
        const auto id = item.is_object() ? item.find("id") : item.end();
        if (!item.is_object() || id == item.end()) {
            return parse_error("missing field `id`");
        }
        if (!id->is_string()) {
            return parse_error("invalid type: expected a string for `id`");
        }
        if (kept.size() < kCollectionLimit) {
            keep_id(kept, id->get<std::string>());
        }
    }
    return kept;
}

bool search_result_qualifies(const nlohmann::json& model) {
    const auto tag = model.find("pipeline_tag");
    if (tag != model.end() && !tag->is_null() && *tag != "text-generation") {
        return false;
    }
    const std::string lowered =
        text::to_lower_ascii(text::trim_ascii(model["id"].get<std::string>()));
    return contains(lowered, "gguf") && contains(lowered, "instruct") &&
           passes_hf_size_rule(lowered);
}

std::expected<HfRefineDiscovery, std::string> search_ids(const http::Client& client) {
    auto response = client.send(
        {.url = hf_base_url() +
                "/api/models?search=quillmere+GGUF+instruct&sort=downloads&direction=-1&limit=24"});
    if (!response) {
        return std::unexpected(
            fmt::format("Failed to query Hugging Face model search: {}", response.error().message));
    }
    const auto parse_error = [](std::string_view error) {
        return std::unexpected(fmt::format("Failed to parse Hugging Face model search: {}", error));
    };
    const auto parsed = json_body(*response);
    if (!parsed) {
        return parse_error(parsed.error());
    }
    if (!parsed->is_array()) {
        return parse_error("invalid type: expected a sequence");
    }
    for (const auto& model : *parsed) {
        if (!model.is_object() || !model.contains("id")) {
            return parse_error("missing field `id`");
        }
        if (!model["id"].is_string()) {
            return parse_error("invalid type: expected a string for `id`");
        }
    }
    HfRefineDiscovery found{.auto_discovered = true};
    for (const auto& model : *parsed) {
        if (found.repo_ids.size() == kSearchLimit) {
            break;
        }
        if (search_result_qualifies(model)) {
            keep_id(found.repo_ids, model["id"].get<std::string>());
        }
    }
    if (found.repo_ids.empty()) {
        return std::unexpected(
            std::string("Hugging Face search returned no safe GGUF instruct models."));
    }
    return found;
}

}  // namespace

std::string hf_base_url() {
    const char* value = std::getenv("WIM_DAX_HF_BASE_URL");
    std::string url =
        value != nullptr && *value != '\0' ? value : fmt::format("https://{}", kHubSite);
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

std::string hf_repo_page(std::string_view repo_id) {
    return fmt::format("https://{}/{}", kHubSite, repo_id);
}

std::string hf_collection_slug() {
    const char* value = std::getenv("WIMDAX_HF_COLLECTION_SLUG");
    std::string_view slug = value != nullptr ? std::string_view(value) : std::string_view();
    if (!text::is_valid_utf8(slug) || text::trim_ascii(slug).empty()) {
        slug = kDefaultCollectionSlug;
    }
    slug = text::trim_ascii(slug);
    while (!slug.empty() && slug.back() == '/') {
        slug.remove_suffix(1);
    }
    const std::string https = fmt::format("https://{}/collections/", kHubSite);
    const std::string http = fmt::format("http://{}/collections/", kHubSite);
    // The trailing "/" is gone already: "collections/" alone leaves nothing.
    const std::string ended = std::string(slug) + "/";
    for (std::string_view prefix :
         {std::string_view(https), std::string_view(http), std::string_view("collections/")}) {
        if (ended.starts_with(prefix)) {
            return std::string(slug.substr(std::min(prefix.size(), slug.size())));
        }
    }
    return std::string(slug);
}

bool passes_hf_size_rule(std::string_view id) {
    for (std::size_t pos = 0; pos < id.size();) {
        if (!std::isdigit(static_cast<unsigned char>(id[pos]))) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < id.size() && std::isdigit(static_cast<unsigned char>(id[end]))) {
            ++end;
        }
        if (end + 1 < id.size() && id[end] == '.' &&
            std::isdigit(static_cast<unsigned char>(id[end + 1]))) {
            ++end;
            while (end < id.size() && std::isdigit(static_cast<unsigned char>(id[end]))) {
                ++end;
            }
        }
        if (end >= id.size() || id[end] != 'b') {
            pos = end;
            continue;
        }
        char* parsed_end = nullptr;
        const std::string number(id.substr(pos, end - pos));
        const float count = std::strtof(number.c_str(), &parsed_end);
        if (parsed_end != number.c_str() + number.size()) {
            ++pos;
            continue;
        }
        return count <= 4.0F;
    }
    return contains(id, "mini") || contains(id, "smol") || contains(id, "tiny");
}

std::expected<HfRefineDiscovery, std::string> discover_hf_refine_models(
    const http::Client& client) {
    const std::string slug = hf_collection_slug();
    if (!slug.empty()) {
        auto ids = collection_ids(client, slug);
        if (!ids) {
            return std::unexpected(ids.error());
        }
        if (!ids->empty()) {
            return HfRefineDiscovery{.repo_ids = std::move(*ids), .auto_discovered = false};
        }
        log::warn(kRefineLogTarget,
                  "Hugging Face collection '{}' returned no items; falling back to search.", slug);
    }
    return search_ids(client);
}

}  // namespace wim_dax::llm::refine_models
