#pragma once

// The program started as the desktop starts it at login: the command line of the login entry the
// program writes for itself (for `executable`), under the XDG configuration folder `config_dir`.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/autostart/xdg_autostart.h"

namespace wim_dax::test {

// The entry's Exec line split as a desktop splits it: the quoted program, then its plain
// arguments.
inline std::vector<std::string> login_entry_command(const std::filesystem::path& config_dir,
                                                    const std::filesystem::path& executable) {
    autostart::XdgAutostart entry("com.tavrolin.wimdax", "Wim Dax", executable);
    EXPECT_TRUE(entry.enable());
    std::ifstream file(config_dir / "autostart" / "com.tavrolin.wimdax.desktop");
    for (std::string line; std::getline(file, line);) {
        const auto program_end = line.find('"', 6);
        if (!line.starts_with("Exec=\"") || program_end == std::string::npos)
            continue;
        std::vector<std::string> command{line.substr(6, program_end - 6)};
        std::istringstream rest(line.substr(program_end + 1));
        for (std::string argument; rest >> argument;)
            command.push_back(argument);
        return command;
    }
    ADD_FAILURE() << "the login entry has no quoted Exec line";
    return {};
}

}  // namespace wim_dax::test
