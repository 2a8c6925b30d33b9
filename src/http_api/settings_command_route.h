#pragma once

// POST /v1/settings/command: one setting whose change has side effects, checked in the form its
// key expects and applied by the settings window's own command for it.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_api/api_request.h"
#include "http_api/api_response.h"
#include "platform/bridge/command_dispatcher.h"
#include "settings/settings_service.h"

namespace wim_dax::http_api {

// The keys the change may have touched, or why it was refused; the settings are untouched by a
// refusal of the key or the value.
std::expected<std::vector<std::string>, std::string> apply_settings_command(
    const platform::CommandDispatcher& commands, settings::SettingsService& settings,
    std::string_view key, const nlohmann::json& value);

ApiResponse settings_command_route(const ApiRequest& request);

}  // namespace wim_dax::http_api
