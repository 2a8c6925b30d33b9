#pragma once

// The API keys of the refinement providers, kept only in the secret store (the settings hold
// whether one is stored), and the model list a provider offers.

#include <expected>
#include <string>
#include <vector>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "platform/secrets/secret_store.h"
#include "settings/settings_service.h"

namespace wim_dax::commands::provider_keys {

struct ProviderKeyServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
    secrets::SecretStore& secrets;
};

// Stores the trimmed key, or deletes the stored one when nothing is left of it; the secret
// store is changed before the settings.
std::expected<void, std::string> change_post_process_api_key_setting(
    const ProviderKeyServices& services, const std::string& provider_id,
    const std::string& api_key);

// The built-in runtime answers the local GGUF files' ids in byte order; apple_intelligence its
// one model; any other provider is asked for GET <base_url>/models with its key.
std::expected<std::vector<std::string>, std::string> fetch_post_process_models(
    const ProviderKeyServices& services, const std::string& provider_id);

// The two commands above under their own names. `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_provider_key_commands(
    platform::CommandDispatcher& dispatcher, const ProviderKeyServices& services);

}  // namespace wim_dax::commands::provider_keys
