#pragma once

// The `request` argument of a story studio command, read by its record reader; a refusal is
// the bridge's text, so that the command never runs on a request that does not decode.

#include <expected>
#include <string>
#include <string_view>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace wim_dax::story_studio {

template <typename T, typename Read>
std::expected<T, std::string> read_request_argument(std::string_view command,
                                                    const nlohmann::json& arguments, Read read) {
    const auto refusal = [&](std::string_view reason) {
        return std::unexpected(
            fmt::format("invalid args `request` for command `{}`: {}", command, reason));
    };
    const auto found = arguments.is_object() ? arguments.find("request") : arguments.end();
    if (found == arguments.end()) {
        return refusal(fmt::format("command {} missing required key request", command));
    }
    std::expected<T, std::string> request = read(*found);
    if (!request) {
        return refusal(request.error());
    }
    return request;
}

}  // namespace wim_dax::story_studio
