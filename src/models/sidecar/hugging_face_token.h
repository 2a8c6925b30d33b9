#pragma once

// The user's Hugging Face read token, looked up afresh on every call.

#include <optional>
#include <string>

#include "platform/secrets/secret_store.h"

namespace wim_dax::models::sidecar {

struct HuggingFaceToken {
    std::string token;   // trimmed
    std::string source;  // "environment", "wim_dax_keychain" or "hf_cli_cache"
};

// The environment, then the secret store (when one is given), then the command-line cache.
std::optional<HuggingFaceToken> resolve_hugging_face_token(secrets::SecretStore* store);

}  // namespace wim_dax::models::sidecar
