#pragma once

// Launch at login on a freedesktop session: a desktop entry in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart when unset) that starts the given program hidden, removed when switched
// off. Every enable writes the entry anew, so one an older version wrote gets today's command.

#include <filesystem>
#include <string>

#include "platform/autostart/autostart.h"

namespace wim_dax::autostart {

class XdgAutostart final : public Autostart {
public:
    // `identifier` names the file (<identifier>.desktop), `name` is shown by the session and
    // `executable` is the absolute path of the program to start.
    XdgAutostart(std::string identifier, std::string name, std::filesystem::path executable);

    std::expected<void, std::string> enable() override;
    std::expected<void, std::string> disable() override;
    std::expected<bool, std::string> is_enabled() const override;

    // Where the entry lies under the current environment.
    std::filesystem::path entry_path() const;

private:
    std::string identifier_;
    std::string name_;
    std::filesystem::path executable_;
};

// What the login entry passes: a start at login is not one the person asked to see, and a window
// that came up would take the focus from the application they turn to.
inline constexpr const char* kLoginStartArgument = "--start-hidden";

// The file names of the launcher people start and of the application it hands over to.
inline constexpr const char* kLauncherFileName = "wim_dax";
inline constexpr const char* kApplicationFileName = "wim_dax-app";

// The absolute path of the running program as people start it (the launcher beside the
// application), or the reason it cannot be read.
std::expected<std::filesystem::path, std::string> running_executable_path();

// A desktop-entry Exec argument as the file holds it: quoted, with the characters the format
// reserves escaped.
std::string quote_exec_argument(std::string_view argument);

}  // namespace wim_dax::autostart
