#pragma once

// The application's logging: every record reaches two outputs, the console (standard output,
// filtered by WIM_DAX_LOG) and the log file `wim_dax.log` in the log folder (filtered by
// `file_log_level`).

#include <memory>
#include <optional>
#include <string_view>

#include "platform/log/console_filter.h"
#include "platform/log/file_sink.h"
#include "platform/shell/plugin.h"

namespace wim_dax::app {

inline constexpr const char* kLogFilterVariable = "WIM_DAX_LOG";
inline constexpr std::string_view kLogFileName = "wim_dax.log";

// The console filter of WIM_DAX_LOG: info for every target when the variable is unset or blank,
// and, with a warning, when it cannot be read.
log::ConsoleFilter console_filter_from_env();

// Attaches the console and the file when the shell starts its plugins.
class LoggingPlugin final : public shell::Plugin {
public:
    explicit LoggingPlugin(log::ConsoleFilter console) : console_(std::move(console)) {}

    std::string_view name() const override { return "log"; }
    std::expected<shell::PluginStart, std::string> initialize(shell::App& app) override;

private:
    log::ConsoleFilter console_;
};

}  // namespace wim_dax::app
