#pragma once

// What the settings window shows of the local HTTP interface: on or off, its port and the
// token, masked.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace wim_dax::http_api {

struct HttpApiStatus {
    bool enabled = false;
    std::uint16_t port = 0;
    std::string token;  // masked
    bool token_available = false;
};

// All four keys in declaration order.
nlohmann::ordered_json to_json(const HttpApiStatus& status);

}  // namespace wim_dax::http_api
