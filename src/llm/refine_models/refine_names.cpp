/*
 * Derives folder names and paths from model ids, and answers questions about Ollama names, the
 * current selection and API keys. The slug is the base of the import paths: the import folder is
 * the cache root joined with it, and the refusal check reports an id whose slug is empty, so a
 * caller asks for the refusal before using the folder. The settings questions work on the values
 * passed in, and nothing is remembered between calls.
 */
#include "llm/refine_models/refine_names.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/field/post_process_api_key_status.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/settings_normalization.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLatest = ":latest";

bool is_kept(char32_t code) {
    return (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') || code == '-' ||
           code == '.' || code == '_';
}

// A relative or empty XDG_CACHE_HOME is ignored, since only a leading "/" is accepted. With HOME
// unset as well, the result is "/.cache".
fs::path user_cache_dir() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && *cache == '/') {
        return cache;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "/") / ".cache";
}

}  // namespace

std::string refine_slug(std::string_view text) {
    std::string slug;
    bool replacing = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto next = text::decode_utf8_at(text, pos);
        // The decoded length is the only thing that moves the loop forward, so it must be at least
        // 1 for malformed bytes too.
        pos += next.length;
        char32_t code = next.code;
        if (code >= 'A' && code <= 'Z') {
            code += 'a' - 'A';
        }
        // The cast below loses nothing, because the kept characters are all ASCII. "Qwen2.5:7B"
        // becomes "qwen2.5-7b". A "-" from the text itself is kept and ends a run, so "a -b" gives
        // "a--b".
        if (next.valid && is_kept(code)) {
            slug.push_back(static_cast<char>(code));
            replacing = false;
        } else if (!replacing) {
            slug.push_back('-');
            replacing = true;
        }
    }
    // Text without one kept character other than "-" ends here: two CJK characters give "-", which
    // trims to nothing.
    const auto first = slug.find_first_not_of('-');
    if (first == std::string::npos) {
        return {};
    }
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

fs::path refine_import_root() {
    return user_cache_dir() / core::kAppIdentifier / kImportNamespace;
}

fs::path refine_import_dir(std::string_view model_id) {
    // Different ids can share a folder: "a:b" and "a/b" both give "a-b". An empty slug would give
    // the import root itself instead of a folder below it.
    return refine_import_root() / refine_slug(model_id);
}

std::optional<std::string> import_folder_refusal(std::string_view model_id) {
    if (!refine_slug(model_id).empty()) {
        return std::nullopt;
    }
    return fmt::format("Refine model id '{}' cannot name an import folder.", model_id);
}

std::optional<fs::path> staged_refine_gguf_path(std::string_view file_name) {
    const auto folder = core::llm_models_dir();
    if (!folder) {
        return std::nullopt;
    }
    const fs::path candidate = *folder / kStagedToolFolder / file_name;
    std::error_code error;
    // The error_code overload reports a missing file without throwing; an empty file counts as
    // missing too.
    const auto size = fs::file_size(candidate, error);
    if (error || size == 0) {
        return std::nullopt;
    }
    return candidate;
}

// The tag rule works in both directions: "llama3" matches "llama3:latest" whichever side carries
// the tag, while "llama3:8b" does not match "llama3". Case counts.
bool ollama_name_list_contains(const std::vector<std::string>& names, std::string_view target) {
    const std::string_view wanted = text::trim(target);
    if (wanted.empty()) {
        return false;
    }
    const auto with_latest = [](std::string_view name) {
        return std::string(name) + std::string(kLatest);
    };
    return std::ranges::any_of(names, [&](const std::string& entry) {
        const std::string_view name = text::trim(entry);
        // Without the empty check, a blank entry would match the target ":latest".
        return !name.empty() &&
               (name == wanted || name == with_latest(wanted) || wanted == with_latest(name));
    });
}

// Two blank names do not match, because the list check rejects a blank target.
bool ollama_names_match(std::string_view a, std::string_view b) {
    return ollama_name_list_contains({std::string(a)}, b) ||
           ollama_name_list_contains({std::string(b)}, a);
}

const settings::PostProcessProvider* find_provider_by_id(
    const std::vector<settings::PostProcessProvider>& providers, std::string_view id) {
    const auto found = std::ranges::find(providers, id, &settings::PostProcessProvider::id);
    // The pointer leads into the caller's vector and is valid only until that vector changes or
    // goes away.
    return found == providers.end() ? nullptr : &*found;
}

bool is_selected_refine_model(const settings::AppSettings& settings, std::string_view provider_id,
                              std::string_view model_id) {
    if (settings::field::post_process_provider_id(settings) != provider_id) {
        return false;
    }
    const auto model =
        settings::field::post_process_models(settings).find(std::string(provider_id));
    // The stored id must be equal character for character; the ":latest" rule is not applied here.
    return model != settings::field::post_process_models(settings).end() &&
           model->second == model_id;
}

bool provider_requires_api_key(const settings::PostProcessProvider& provider) {
    static constexpr std::array<std::string_view, 5> kKeyless = {
        "ollama", "custom", "lmstudio", "apple_intelligence", "wim_dax_local"};
    if (std::ranges::find(kKeyless, provider.id) != kKeyless.end()) {
        return false;
    }
    // A provider outside the list still needs no key when its base URL points at this machine.
    return !settings::is_loopback_base_url(provider.base_url);
}

bool provider_has_api_key(const settings::AppSettings& settings,
                          const settings::PostProcessProvider& provider) {
    if (!provider_requires_api_key(provider)) {
        return true;
    }
    const auto status = settings::field::post_process_api_key_status(settings).find(provider.id);
    // A provider without an entry in the status map counts as having no key.
    return status != settings::field::post_process_api_key_status(settings).end() && status->second;
}

}  // namespace wim_dax::llm::refine_models
