#pragma once

// A user at the windows of the test's X server, through xdotool: finding a window by its title,
// typing on it, and seeing it close.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace wim_dax::test {

// The X window whose title is exactly `title`, once it is shown; empty after `limit`.
inline std::string wait_for_window(const std::string& title,
                                   std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto found =
            run_process({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.exit_code == 0 && !found.output.empty()) {
            return found.output.substr(0, found.output.find('\n'));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

inline bool wait_until_gone(const std::string& window,
                            std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (run_process({"xdotool", "getwindowname", window}).exit_code != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Activates the window and types on it as the user would.
inline void type_on(const std::string& window, const std::vector<std::string>& actions) {
    std::vector<std::string> argv = {"xdotool", "windowactivate", "--sync", window};
    argv.insert(argv.end(), actions.begin(), actions.end());
    const auto typed = run_process(argv);
    EXPECT_EQ(typed.exit_code, 0) << typed.output;
}

}  // namespace wim_dax::test
