#pragma once

// What every route reaches of the application: the local API token, the settings and the
// stored corrections. The application state owns them; a route finds one gone once the state
// is cleared, so that a server left running never keeps a manager alive.

#include <memory>

#include "app/secrets/loopback_token.h"
#include "http_api/correction_route_store.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {

class RouteState {
public:
    RouteState(std::weak_ptr<app::LoopbackToken> token,
               std::weak_ptr<settings::SettingsService> settings,
               std::weak_ptr<CorrectionRouteStore> corrections = {})
        : token_(std::move(token)),
          settings_(std::move(settings)),
          corrections_(std::move(corrections)) {}

    std::shared_ptr<app::LoopbackToken> token() const { return token_.lock(); }
    std::shared_ptr<settings::SettingsService> settings() const { return settings_.lock(); }
    std::shared_ptr<CorrectionRouteStore> corrections() const { return corrections_.lock(); }

private:
    std::weak_ptr<app::LoopbackToken> token_;
    std::weak_ptr<settings::SettingsService> settings_;  // none: no legacy token to take over
    std::weak_ptr<CorrectionRouteStore> corrections_;    // none until the store is registered
};

}  // namespace wim_dax::http_api
