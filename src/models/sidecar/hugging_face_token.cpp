/*
 * Looks for a token in three places in turn and returns the first usable one with a label for its
 * place. Each value passes through the same filter, so a blank or badly encoded one counts as
 * absent and the search goes on.
 */
#include "models/sidecar/hugging_face_token.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/storage/storage_paths.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::models::sidecar {
namespace {

// The parameter does not hide the namespace `text`, because a name before `::` is looked up among
// namespaces and types only.
std::optional<std::string> usable(std::string_view text) {
    if (!text::is_valid_utf8(text)) {
        return std::nullopt;
    }
    const auto trimmed = text::trim(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::optional<std::string> from_environment() {
    // The order is the priority; a variable that is set but blank does not stop the search.
    for (const char* name : {"HF_TOKEN", "HUGGINGFACE_HUB_TOKEN", "HUGGING_FACE_HUB_TOKEN"}) {
        if (const char* value = std::getenv(name); value != nullptr) {
            if (auto token = usable(value)) {
                return token;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> from_cli_cache() {
    const auto home = core::home_dir();
    if (!home) {
        return std::nullopt;
    }
    // A file that cannot be opened means no token, not an error.
    std::ifstream in(*home / ".cache" / "huggingface" / "token", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return usable(text);
}

}  // namespace

std::optional<HuggingFaceToken> resolve_hugging_face_token(secrets::SecretStore* store) {
    if (auto token = from_environment()) {
        return HuggingFaceToken{std::move(*token), "environment"};
    }
    if (store != nullptr) {
        // Both layers must hold a value; if either is empty, the search moves on to the cache
        // without a report.
        if (auto stored = store->get("hugging_face:hub_token"); stored && *stored) {
            if (auto token = usable(**stored)) {
                return HuggingFaceToken{std::move(*token), "wim_dax_keychain"};
            }
        }
    }
    if (auto token = from_cli_cache()) {
        return HuggingFaceToken{std::move(*token), "hf_cli_cache"};
    }
    return std::nullopt;
}

}  // namespace wim_dax::models::sidecar
