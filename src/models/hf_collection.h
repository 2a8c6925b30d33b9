#pragma once

// The verified model lists kept as Hugging Face collections: the slug normaliser and a client
// that turns a slug into the repository ids of the collection, cached for five minutes per slug.

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::models {

struct HfCollectionItem {
    std::string id;
    std::optional<std::string> type;
};

struct HfCollectionInfo {
    std::vector<HfCollectionItem> items;
};

// The Hub's web address, used for the pages shown to the user.
inline constexpr std::string_view kHuggingFaceWebUrl = "https://huggingface.co";
inline constexpr std::size_t kMaxCollectionRepos = 48;

// Blanks, trailing slashes and a collection-page or "collections/" prefix removed.
std::string normalize_hf_collection_slug(std::string_view text);

// The answer of `/api/collections/<slug>`; white space only may follow the value.
std::expected<HfCollectionInfo, std::string> parse_hf_collection_info(std::string_view text);

struct HfCollectionClientOptions {
    // Default: the Hub API address of the downloaders (WIM_DAX_HF_BASE_URL).
    std::optional<std::string> api_base_url;
    std::function<std::chrono::steady_clock::time_point()> clock = std::chrono::steady_clock::now;
    std::chrono::milliseconds total_timeout = std::chrono::seconds(4);
};

class HfCollectionClient {
public:
    explicit HfCollectionClient(HfCollectionClientOptions options = {});

    // Trimmed model repository ids with a "/", in collection order, without repeats, at most 48.
    // Never fails: a failed query is logged and remembered as an empty list.
    std::vector<std::string> fetch_hf_collection_repo_ids(const std::string& slug);

private:
    struct Entry {
        std::chrono::steady_clock::time_point fetched;
        std::vector<std::string> repo_ids;
    };

    std::vector<std::string> query(const std::string& slug);

    HfCollectionClientOptions options_;
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> cache_;
};

// The process-wide client, with its process-wide cache.
HfCollectionClient& hf_collection_client();

// WIMDAX_HF_STT_COLLECTION_SLUG (also when empty), else the built-in slug; normalised.
std::string hf_stt_collection_slug();
// WIMDAX_HF_TTS_COLLECTION_SLUG (also when empty), else the built-in slug; normalised.
std::string hf_tts_collection_slug();

}  // namespace wim_dax::models
