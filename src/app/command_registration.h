#pragma once

// A family of commands that could not be registered is logged; start-up then ends on the
// dispatcher's refusals (see `check_command_registrations`).

#include <expected>
#include <string>
#include <string_view>

#include "app/log_targets.h"
#include "platform/log/log.h"

namespace wim_dax::app {

inline void report_registration(std::string_view family,
                                const std::expected<void, std::string>& added) {
    if (!added) {
        log::warn(kRootLogTarget, "Failed to register the {} commands: {}", family, added.error());
    }
}

}  // namespace wim_dax::app
