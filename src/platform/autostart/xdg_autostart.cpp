/*
 * Switches start at login on and off by writing or removing one desktop entry, whose presence is
 * the only record of the setting. The path is worked out from the environment on each call, and
 * the entry's command is built from the quoted program path and the hidden-start argument.
 */
#include "platform/autostart/xdg_autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace wim_dax::autostart {
namespace {

std::filesystem::path config_home() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts; an empty or relative value falls back to .config under the
    // home folder.
    if (configured && *configured == '/') {
        return configured;
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config";
}

std::string entry_text(const std::string& name, const std::filesystem::path& executable) {
    return "[Desktop Entry]\nType=Application\nName=" + name +
           "\nExec=" + quote_exec_argument(executable.string()) + " " + kLoginStartArgument +
           "\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace

XdgAutostart::XdgAutostart(std::string identifier, std::string name,
                           std::filesystem::path executable)
    : identifier_(std::move(identifier)),
      name_(std::move(name)),
      executable_(std::move(executable)) {}

std::filesystem::path XdgAutostart::entry_path() const {
    return config_home() / "autostart" / (identifier_ + ".desktop");
}

// Writes the entry to a second file and renames it into place, so a session reading the folder
// finds the old entry or the whole new one, never half of one.
std::expected<void, std::string> XdgAutostart::enable() {
    const auto path = entry_path();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        return std::unexpected("Could not create the autostart folder " +
                               path.parent_path().string() + ": " + error.message());
    }
    // It lies in the same folder because a rename can only replace a file within one file system.
    const auto partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << entry_text(name_, executable_);
        // A failed open or write also shows up here, as the stream keeps its error state. The
        // enclosing block closes the file before the rename.
        if (!out.flush()) {
            std::filesystem::remove(partial, error);
            return std::unexpected("Could not write the autostart entry " + path.string() + ".");
        }
    }
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return std::unexpected("Could not write the autostart entry " + path.string() + ".");
    }
    return {};
}

std::expected<void, std::string> XdgAutostart::disable() {
    std::error_code error;
    // A missing entry is no error, so switching off twice succeeds.
    std::filesystem::remove(entry_path(), error);
    // Below a file that stands where the folder belongs there is no entry to remove.
    if (error && error != std::errc::not_a_directory) {
        return std::unexpected("Could not remove the autostart entry " + entry_path().string() +
                               ": " + error.message());
    }
    return {};
}

std::expected<bool, std::string> XdgAutostart::is_enabled() const {
    std::error_code error;
    // If the entry cannot be examined, the answer is false, not an error.
    return std::filesystem::is_regular_file(entry_path(), error);
}

std::expected<std::filesystem::path, std::string> running_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::unexpected("Could not find the running program: " + error.message());
    }
    // The application is started through its launcher beside it, which people and desktop
    // entries name.
    if (path.filename() == kApplicationFileName) {
        auto launcher = path.parent_path() / kLauncherFileName;
        // The launcher is named only if this user may run it; otherwise the application's own path
        // is returned.
        if (::access(launcher.c_str(), X_OK) == 0) {
            return launcher;
        }
    }
    return path;
}

// For example, a$b becomes "a\\$b" and 5% becomes "5%%", quotes included.
std::string quote_exec_argument(std::string_view argument) {
    // Quoting escapes these four with a backslash; the file's own string escaping then doubles
    // every backslash, and "%" is doubled so that it is no field code.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
        } else if (c == '\\') {
            // With the character added below, one backslash becomes four.
            quoted += "\\\\\\";
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace wim_dax::autostart
