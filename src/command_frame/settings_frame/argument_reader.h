#pragma once

// The page's arguments of one command, decoded key by key; the first refusal is kept and every
// later read answers a default value, so a command reads all its keys and then checks once.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "command_frame/settings_frame/command_arguments.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::command_frame::settings_frame {

class ArgumentReader {
public:
    ArgumentReader(std::string_view command, const platform::CommandCall& call)
        : command_(command), arguments_(call.arguments) {}

    template <typename T>
    T scalar(std::string_view key) {
        if (error_) {
            return T{};
        }
        auto value = decode_argument<T>(command_, arguments_, key);
        if (!value) {
            error_ = std::move(value.error());
            return T{};
        }
        return std::move(*value);
    }

    const std::optional<std::string>& error() const { return error_; }

protected:
    std::string_view command_;
    const nlohmann::json& arguments_;
    std::optional<std::string> error_;
};

}  // namespace wim_dax::command_frame::settings_frame
