#pragma once

// What every route reaches of the application: the local API token and the settings.

#include <memory>

#include "app/secrets/loopback_token.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {

class RouteState {
public:
    RouteState(std::shared_ptr<app::LoopbackToken> token,
               std::shared_ptr<settings::SettingsService> settings)
        : token_(std::move(token)), settings_(std::move(settings)) {}

    app::LoopbackToken& token() const { return *token_; }
    settings::SettingsService* settings() const { return settings_.get(); }

private:
    std::shared_ptr<app::LoopbackToken> token_;
    std::shared_ptr<settings::SettingsService> settings_;  // none: no legacy token to take over
};

}  // namespace wim_dax::http_api
