#include "commands/speech_analysis/hugging_face_token_commands.h"

#include <chrono>
#include <utility>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "models/sidecar/hugging_face_token.h"
#include "platform/http/http_client.h"
#include "platform/text/trim.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_records.h"

namespace wim_dax::commands::speech_analysis {

namespace declared = command_frame::declarations;

namespace {

using nlohmann::ordered_json;

constexpr auto kValidationTimeout = std::chrono::seconds(20);

ordered_json status_json(bool configured, std::optional<std::string> source) {
    return wim_dax::speech_analysis::to_json(wim_dax::speech_analysis::HuggingFaceTokenStatus{
        .configured = configured, .source = std::move(source)});
}

std::string without_scheme(std::string_view url) {
    if (const auto at = url.find("://"); at != std::string_view::npos) {
        url.remove_prefix(at + 3);
    }
    return std::string(url);
}

std::expected<void, std::string> validate_with_hub(const std::string& base_url,
                                                   const std::string& token) {
    const http::Client client({.total_timeout = kValidationTimeout});
    auto response =
        client.send({.url = base_url + "/api/whoami-v2",
                     .headers = {{"Authorization", "Bearer " + token, /*sensitive=*/true}}});
    if (!response) {
        return std::unexpected(
            fmt::format("Failed to validate Hugging Face token: {}", response.error().message));
    }
    const int status = response->status();
    if (status >= 200 && status < 300) {
        return {};
    }
    if (status == 401 || status == 403) {
        return std::unexpected(fmt::format(
            "Hugging Face rejected this token. Use a valid read token from {}/settings/tokens.",
            without_scheme(base_url)));
    }
    return std::unexpected(fmt::format("Failed to validate Hugging Face token: HTTP {}",
                                       http::status_with_reason(status)));
}

}  // namespace

ordered_json hugging_face_token_status(secrets::SecretStore& secrets) {
    const auto found = models::sidecar::resolve_hugging_face_token(&secrets);
    if (!found) {
        return status_json(false, std::nullopt);
    }
    return status_json(true, found->source);
}

std::expected<ordered_json, std::string> set_hugging_face_token(
    const HuggingFaceTokenServices& services, std::string_view token) {
    const std::string trimmed(text::trim(token));
    if (trimmed.empty()) {
        return clear_hugging_face_token(*services.secrets);
    }
    if (auto valid = validate_with_hub(services.hub_base_url(), trimmed); !valid) {
        return std::unexpected(valid.error());
    }
    if (auto stored = services.secrets->set(kHuggingFaceTokenKey, trimmed); !stored) {
        return std::unexpected(stored.error());
    }
    // What was just stored, even when the environment wins for downloads.
    return status_json(true, "wim_dax_keychain");
}

std::expected<ordered_json, std::string> clear_hugging_face_token(secrets::SecretStore& secrets) {
    if (auto removed = secrets.remove(kHuggingFaceTokenKey); !removed) {
        return std::unexpected(removed.error());
    }
    return hugging_face_token_status(secrets);
}

bool is_hub_access_url(std::string_view url, std::string_view hub_base_url) {
    return url.starts_with(hub_base_url) && url.substr(hub_base_url.size()).starts_with('/');
}

std::expected<void, std::string> open_speech_analysis_model_access_page(
    const HuggingFaceTokenServices& services, const std::string& model_id) {
    const auto model = wim_dax::speech_analysis::find_speech_analysis_model(model_id);
    if (!model) {
        return std::unexpected(fmt::format("Unknown speech analysis model '{}'.", model_id));
    }
    if (!model->source_url) {
        return std::unexpected(fmt::format("{} has no access page URL.", model->label));
    }
    const std::string& url = *model->source_url;
    if (!is_hub_access_url(url, services.hub_base_url())) {
        return std::unexpected(
            fmt::format("{} has an unsupported access page URL: {}", model->label, url));
    }
    if (auto opened = services.opener->open_url(url); !opened) {
        return std::unexpected(
            fmt::format("Failed to open Hugging Face access page: {}", opened.error()));
    }
    return {};
}

std::expected<void, std::string> register_hugging_face_token_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const HuggingFaceTokenServices> services) {
    using command_frame::settings_frame::command_answer;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {command_frame::settings_frame::declared_entry<declared::get_hugging_face_token_status>(
             [services](const platform::CommandCall&) -> platform::CommandResult {
                 return hugging_face_token_status(*services->secrets);
             }),
         command_frame::settings_frame::one_argument<declared::set_hugging_face_token, std::string>(
             [services](std::string token) { return set_hugging_face_token(*services, token); }),
         command_frame::settings_frame::no_argument<declared::clear_hugging_face_token>(
             [services] { return clear_hugging_face_token(*services->secrets); }),
         command_frame::settings_frame::one_argument<
             declared::open_speech_analysis_model_access_page, std::string>(
             [services](std::string model_id) {
                 return open_speech_analysis_model_access_page(*services, model_id);
             })});
}

}  // namespace wim_dax::commands::speech_analysis
