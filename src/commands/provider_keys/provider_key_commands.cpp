/*
 * Two bridge commands serve the refinement providers here: one stores or removes a provider's key,
 * the other lists the models it offers. Both look the provider up in the settings first, so an
 * unknown id is answered with the not-found message before the secret store is touched. The key
 * text goes to the secret store and the settings get only a flag under the provider id.
 * Registration hands both commands the same services object.
 */
#include "commands/provider_keys/provider_key_commands.h"

#include <algorithm>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/provider_lookup.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "core/secrets/secrets.h"
#include "llm/local_llm/gguf_discovery.h"
#include "llm/provider_models.h"
#include "platform/text/trim.h"
#include "settings/field/post_process_api_key_status.h"
#include "settings/settings_copy.h"

namespace wim_dax::commands::provider_keys {

namespace declared = command_frame::declarations;

namespace {

// Ids whose model list is requested even when no key is stored. The match is exact, so "Ollama"
// would still need one.
bool may_list_without_key(const std::string& id) {
    return id == "lmstudio" || id == "custom" || id == "ollama";
}

// A discovery error is passed on unchanged, while finding no models is a success with an empty
// list.
std::expected<std::vector<std::string>, std::string> local_model_ids() {
    auto models = llm::local_llm::discover_local_gguf_models();
    if (!models) {
        return std::unexpected(models.error());
    }
    std::vector<std::string> ids;
    for (const auto& model : *models) {
        ids.push_back(model.id);
    }
    std::ranges::sort(ids);
    return ids;
}

}  // namespace

std::expected<void, std::string> change_post_process_api_key_setting(
    const ProviderKeyServices& services, const std::string& provider_id,
    const std::string& api_key) {
    // The secret store is changed inside the edit, so a failure there can still refuse the
    // settings change.
    return command_frame::settings_frame::try_update_settings(
        services.settings, [&](settings::AppSettings& s) -> std::expected<void, std::string> {
            if (!command_frame::settings_frame::find_post_process_provider(s, provider_id)) {
                return std::unexpected(
                    command_frame::settings_frame::provider_not_found(provider_id));
            }
            // Trimming decides the branch: "  " becomes empty and removes the stored key, " abc "
            // is stored as "abc".
            const std::string key(text::trim(api_key));
            auto changed =
                key.empty() ? services.secrets.remove(core::post_process_key_account(provider_id))
                            : core::set_post_process_api_key(services.secrets, provider_id, key);
            // Returning the store's error refuses the edit, so the flag keeps its old value and
            // still matches the store.
            if (!changed) {
                return changed;
            }
            settings::field::post_process_api_key_status(s)[provider_id] = !key.empty();
            return {};
        });
}

std::expected<std::vector<std::string>, std::string> fetch_post_process_models(
    const ProviderKeyServices& services, const std::string& provider_id) {
    // `provider` points into this copy, so the copy has to live until the request at the end has
    // been made.
    const auto current = settings::read_copy(services.settings);
    const auto* provider =
        command_frame::settings_frame::find_post_process_provider(*current, provider_id);
    if (!provider) {
        return std::unexpected(command_frame::settings_frame::provider_not_found(provider_id));
    }
    // This id and the next are answered before the secret store is read, so neither needs a key.
    if (provider_id == "wim_dax_local") {
        return local_model_ids();
    }
    if (provider_id == "apple_intelligence") {
        return std::vector<std::string>{"Apple Intelligence"};
    }
    std::string key;
    // A failed read is only logged and leaves the key empty. "ollama" is then still asked for its
    // models, while a provider that needs a key gets the message below.
    if (auto stored = core::get_post_process_api_key(services.secrets, provider_id); !stored) {
        log::warn(command_frame::settings_frame::kLogTarget,
                  "Failed to load secure API key for provider '{}': {}", provider_id,
                  stored.error());
    } else if (*stored) {
        key = **stored;
    }
    if (text::trim(key).empty() && !may_list_without_key(provider_id)) {
        return std::unexpected(fmt::format(
            "API key is required for {}. Please add an API key to list available models.",
            provider->label));
    }
    return llm::fetch_provider_models(key, *provider);
}

std::expected<void, std::string> register_provider_key_commands(
    platform::CommandDispatcher& dispatcher, const ProviderKeyServices& services) {
    using Text = std::string;
    // The first handler copies this pointer, not the services, hence the lifetime rule in the
    // header.
    const auto* s = &services;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            command_frame::settings_frame::two_arguments<
                declared::change_post_process_api_key_setting, Text, Text>(
                [s](const Text& provider_id, const Text& key) {
                    return change_post_process_api_key_setting(*s, provider_id, key);
                }),
            command_frame::settings_frame::setting_command<declared::fetch_post_process_models,
                                                           Text>(services,
                                                                 fetch_post_process_models),
        });
}

}  // namespace wim_dax::commands::provider_keys
