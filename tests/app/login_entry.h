#pragma once

// The program started as the desktop starts it at login: the command line of the login entry the
// program writes for itself (for `executable`), under the XDG configuration folder `config_dir`.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/autostart/xdg_autostart.h"

namespace wim_dax::test {

inline std::vector<std::string> login_entry_command(const std::filesystem::path& config_dir,
                                                    const std::filesystem::path& executable) {
    autostart::XdgAutostart entry("com.tavrolin.wimdax", "Wim Dax", executable);
    EXPECT_TRUE(entry.enable());
    std::ifstream file(config_dir / "autostart" / "com.tavrolin.wimdax.desktop");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("Exec=\"") && line.ends_with('"'))
            return {line.substr(6, line.size() - 7)};
    }
    ADD_FAILURE() << "the login entry has no quoted Exec line";
    return {};
}

}  // namespace wim_dax::test
