#pragma once

// What every route reaches of the application: the local API token and the settings.

#include <memory>

#include "app/secrets/loopback_token.h"
#include "http_api/correction_route_store.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {

class RouteState {
public:
    RouteState(std::shared_ptr<app::LoopbackToken> token,
               std::shared_ptr<settings::SettingsService> settings,
               std::shared_ptr<CorrectionRouteStore> corrections = nullptr)
        : token_(std::move(token)),
          settings_(std::move(settings)),
          corrections_(std::move(corrections)) {}

    app::LoopbackToken& token() const { return *token_; }
    settings::SettingsService* settings() const { return settings_.get(); }
    CorrectionRouteStore* corrections() const { return corrections_.get(); }

private:
    std::shared_ptr<app::LoopbackToken> token_;
    std::shared_ptr<settings::SettingsService> settings_;  // none: no legacy token to take over
    std::shared_ptr<CorrectionRouteStore> corrections_;    // none until the store is registered
};

}  // namespace wim_dax::http_api
