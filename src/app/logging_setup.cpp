/*
 * Builds the console filter from the environment and, when the plugin starts, attaches the console
 * sink and then the file sink. Trouble on the way is logged as a warning and the start goes on:
 * initialize returns a value on every path, and a log folder or file that cannot be had costs only
 * the file output.
 */
#include "app/logging_setup.h"

#include <cstdlib>

#include "app/log_targets.h"
#include "core/storage/storage_paths.h"
#include "platform/log/console_sink.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::app {

log::ConsoleFilter console_filter_from_env() {
    const char* variable = std::getenv(kLogFilterVariable);
    // getenv gives null for an unset variable, and a string_view must not be built from a null
    // pointer.
    const std::string_view value = variable == nullptr ? std::string_view() : variable;
    if (text::trim_ascii(value).empty()) {
        return {};
    }
    auto filter = log::ConsoleFilter::parse(value);
    if (!filter) {
        log::warn(kRootLogTarget,
                  "Ignoring {} value '{}': {}; console logging falls back to the info level",
                  kLogFilterVariable, value, filter.error());
        return {};
    }
    return std::move(*filter);
}

std::expected<shell::PluginStart, std::string> LoggingPlugin::initialize(shell::App& /*app*/) {
    log::reset_sinks();
    // The console goes in before any folder work, so the warnings below already have an output to
    // reach.
    log::add_sink(std::make_shared<log::ConsoleSink>(console_));
    // The first step of a start: the data folder, and so everything in it, is made private.
    if (const auto data = core::app_data_dir()) {
        if (auto secured = core::ensure_private_dir(*data); !secured) {
            log::warn(kRootLogTarget, "{}", secured.error());
        }
    }
    auto folder = core::app_log_dir();
    auto ready = folder ? core::ensure_private_dir(*folder) : std::unexpected(folder.error());
    if (!ready) {
        log::warn(kRootLogTarget, "Logging to the console only: {}", ready.error());
        return shell::PluginStart{};
    }
    auto file = log::FileSink::open(*folder / kLogFileName);
    if (!file) {
        log::warn(kRootLogTarget, "Logging to the console only: {}", file.error());
        return shell::PluginStart{};
    }
    log::add_sink(std::move(*file));
    return shell::PluginStart{};
}

}  // namespace wim_dax::app
