/*
 * Turns a collection slug into model repository ids: it asks the Hugging Face API, parses the JSON
 * answer, filters the items and caches the list. The slug comes from an environment variable or a
 * built-in default, and both pass through the normaliser, so a page address works as well as a
 * bare slug. A fetch looks in the cache under the mutex, queries without holding it, then locks
 * again to store the result.
 */
#include "models/hf_collection.h"

#include <set>

#include <fmt/core.h>

#include "models/json_reading.h"
#include "models/model_sources.h"
#include "models/service_endpoints.h"
#include "platform/http/http_client.h"
#include "platform/json/json_text_source.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::models {
namespace {

constexpr std::string_view kLogTarget = "models";
// An entry's age must be below this: at 299 seconds it is still used, at 300 the slug is queried
// again.
constexpr auto kFreshFor = std::chrono::seconds(300);

ReadResult<std::optional<std::string>> read_optional_string(JsonSource& source) {
    return read_json_nullable(source, read_json_string);
}

ReadResult<HfCollectionItem> read_item(JsonSource& source) {
    std::optional<std::string> id;
    // The outer optional records that the key was read, even when its value is null; the inner one
    // is empty for that null. Both a missing and a null type leave the item without a type.
    std::optional<std::optional<std::string>> type;
    auto read = read_json_object(source, "struct HfCollectionItem", [&](const std::string& key) {
        if (key == "id") {
            return read_json_field_once(source, key, id, read_json_string);
        }
        if (key == "type") {
            return read_json_field_once(source, key, type, read_optional_string);
        }
        return source.skip_value();
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (!id) {
        return std::unexpected(source.error("missing field `id`"));
    }
    return HfCollectionItem{std::move(*id), type.value_or(std::nullopt)};
}

ReadResult<std::vector<HfCollectionItem>> read_items(JsonSource& source) {
    return read_json_list(source, read_item);
}

std::vector<std::string> model_repo_ids(const HfCollectionInfo& info) {
    std::vector<std::string> ids;
    std::set<std::string, std::less<>> taken;
    for (const auto& item : info.items) {
        // An item without a type is kept; only one that names another type, such as "dataset", is
        // passed over.
        if (item.type && *item.type != "model") {
            continue;
        }
        const std::string id(text::trim(item.id));
        // The id is trimmed before both tests, so " acme/a " and "acme/a" count as one repository.
        // The first occurrence keeps its place.
        if (id.find('/') == std::string::npos || !taken.insert(id).second) {
            continue;
        }
        ids.push_back(id);
        // The limit counts accepted ids, so items passed over above do not use up places.
        if (ids.size() == kMaxCollectionRepos) {
            break;
        }
    }
    return ids;
}

std::string web_host() {
    return std::string(kHuggingFaceWebUrl.substr(kHuggingFaceWebUrl.find("://") + 3));
}

std::string slug_from_env(const char* variable, std::string_view fallback) {
    // A variable set to blank text does not bring back the fallback: it gives an empty slug, for
    // which the client returns no ids and sends no request.
    const auto value = env_text(variable);
    return normalize_hf_collection_slug(value ? *value : fallback);
}

}  // namespace

std::string normalize_hf_collection_slug(std::string_view text) {
    std::string_view slug = text::trim(text);
    while (!slug.empty() && slug.back() == '/') {
        slug.remove_suffix(1);
    }
    const std::string https = "https://" + web_host() + "/collections/";
    const std::string http = "http://" + web_host() + "/collections/";
    for (const std::string_view prefix :
         {std::string_view(https), std::string_view(http), std::string_view("collections/")}) {
        if (slug.starts_with(prefix)) {
            slug.remove_prefix(prefix.size());
            break;
        }
    }
    return std::string(slug);
}

std::expected<HfCollectionInfo, std::string> parse_hf_collection_info(std::string_view text) {
    json::JsonTextSource source(text);
    std::optional<std::vector<HfCollectionItem>> items;
    auto read = read_json_object(source, "struct HfCollectionInfo", [&](const std::string& key) {
        if (key == "items") {
            return read_json_field_once(source, key, items, read_items);
        }
        return source.skip_value();
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (auto finished = source.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    // An answer without "items" counts as an empty collection, not as an error.
    return HfCollectionInfo{items.value_or(std::vector<HfCollectionItem>{})};
}

HfCollectionClient::HfCollectionClient(HfCollectionClientOptions options)
    : options_(std::move(options)) {}

std::vector<std::string> HfCollectionClient::fetch_hf_collection_repo_ids(const std::string& slug) {
    if (slug.empty()) {
        return {};
    }
    {
        std::lock_guard lock(mutex_);
        if (const auto found = cache_.find(slug);
            found != cache_.end() && options_.clock() - found->second.fetched < kFreshFor) {
            return found->second.repo_ids;
        }
    }
    // The mutex is free during the request, so a slow answer does not hold up fetches of other
    // slugs. Two threads may then query the same slug at once, and the later one to finish
    // replaces the entry. The entry's time is taken after the answer, so its five minutes start
    // there.
    auto ids = query(slug);
    std::lock_guard lock(mutex_);
    cache_.insert_or_assign(slug, Entry{options_.clock(), ids});
    return ids;
}

std::vector<std::string> HfCollectionClient::query(const std::string& slug) {
    const http::Client client({.total_timeout = options_.total_timeout, .user_agent = "Wim-Dax"});
    const std::string base = options_.api_base_url.value_or(hugging_face_base_url());
    auto response = client.send({.url = fmt::format("{}/api/collections/{}", base, slug)});
    if (!response) {
        log::warn(kLogTarget, "Failed to query Hugging Face collection '{}': {}", slug,
                  response.error().message);
        return {};
    }
    if (response->status() >= 400 && response->status() <= 599) {
        log::warn(kLogTarget, "Hugging Face collection '{}' request failed: {}", slug,
                  fmt::format("HTTP status {} for url ({}/api/collections/{})",
                              http::status_text(response->status()), base, slug));
        return {};
    }
    auto body = response->read_all();
    if (!body) {
        log::warn(kLogTarget, "Failed to parse Hugging Face collection '{}': {}", slug,
                  body.error().message);
        return {};
    }
    auto info = parse_hf_collection_info(*body);
    if (!info) {
        log::warn(kLogTarget, "Failed to parse Hugging Face collection '{}': {}", slug,
                  info.error());
        return {};
    }
    return model_repo_ids(*info);
}

HfCollectionClient& hf_collection_client() {
    static HfCollectionClient client;
    return client;
}

std::string hf_stt_collection_slug() {
    return slug_from_env("WIMDAX_HF_STT_COLLECTION_SLUG", "Tavrolin/wim-dax-stt-verified");
}

std::string hf_tts_collection_slug() {
    return slug_from_env("WIMDAX_HF_TTS_COLLECTION_SLUG", "Tavrolin/wim-dax-tts-verified");
}

}  // namespace wim_dax::models
