#pragma once

// Start-up of the running application, once, on the main thread, before the event loop serves
// anything else: the named phases of setup.cpp under the policy of startup_phases.h. The error of
// a required service ends the start; optional ones that fail are reported while the program runs.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform/shell/app.h"
#include "platform/signals/signal_source.h"
#include "settings/settings_enums.h"

namespace wim_dax::app {

struct SetupFlags {
    // From the command line, as the login entry starts the program: hidden even without a tray.
    bool start_hidden = false;
    bool no_tray = false;
    bool debug = false;
    // Launched by a dictation command (a desktop's binding) while the program was not running:
    // the window stays hidden even without a tray, since it would cover the field the text is
    // for; a plain launch shows it.
    bool dictation_launch = false;
    // SIGUSR1 and SIGUSR2, taken when the process started so that one sent during start-up
    // waits for the listener instead of ending the process; setup takes them itself when none.
    std::shared_ptr<signals::SignalSource> remote_control_signals;
};

std::expected<void, std::string> setup_app(const shell::AppHandle& app, SetupFlags flags);

// The file log filter for the settings' log level (trace 5 ... error 1); trace with --debug.
std::uint8_t file_log_filter_for(settings::LogLevel level, bool debug);

}  // namespace wim_dax::app
