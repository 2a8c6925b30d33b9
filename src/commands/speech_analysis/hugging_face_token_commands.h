#pragma once

// The user's Hugging Face read token (checked with the hub before it is stored) and the hub
// pages where the user asks for access to a gated model.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/bridge/command_dispatcher.h"
#include "platform/opener/opener.h"
#include "platform/secrets/secret_store.h"

namespace wim_dax::commands::speech_analysis {

inline constexpr std::string_view kHuggingFaceTokenKey = "hugging_face:hub_token";

struct HuggingFaceTokenServices {
    std::shared_ptr<secrets::SecretStore> secrets;  // required
    std::shared_ptr<opener::Opener> opener;         // required
    // The hub's address without a trailing "/", read on every call.
    std::function<std::string()> hub_base_url;
};

// {configured, source} of the first usable token; the token itself is never part of it.
nlohmann::ordered_json hugging_face_token_status(secrets::SecretStore& secrets);

// A blank token removes the stored one; any other is checked against the hub and stored trimmed.
std::expected<nlohmann::ordered_json, std::string> set_hugging_face_token(
    const HuggingFaceTokenServices& services, std::string_view token);

std::expected<nlohmann::ordered_json, std::string> clear_hugging_face_token(
    secrets::SecretStore& secrets);

// Whether `url` begins, exactly, with the hub's address and "/" (that prefix alone included).
bool is_hub_access_url(std::string_view url, std::string_view hub_base_url);

// Opens the catalogue entry's page, which must lie on the hub itself.
std::expected<void, std::string> open_speech_analysis_model_access_page(
    const HuggingFaceTokenServices& services, const std::string& model_id);

std::expected<void, std::string> register_hugging_face_token_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const HuggingFaceTokenServices> services);

}  // namespace wim_dax::commands::speech_analysis
