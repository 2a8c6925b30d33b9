#pragma once

// The parts of a desktop that the running program's shortcut tests and benchmarks start beside
// a private X server: a session bus and openbox without key bindings of its own.

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/process.h"
#include "support/session_bus.h"
#include "support/temp_home.h"

namespace wim_dax::test {

enum class OpenboxKeys {
    None,     // no key bindings of its own, so none can hold a combination of the test's
    Default,  // the bindings of the rc.xml that openbox ships (Alt+Space its window menu)
};

// Openbox on the current display, once it manages it.
inline std::expected<std::unique_ptr<BackgroundProcess>, std::string> start_openbox(
    TempHome& home, OpenboxKeys keys = OpenboxKeys::None) {
    std::vector<std::string> command{"openbox", "--sm-disable"};
    if (keys == OpenboxKeys::None) {
        const std::filesystem::path config = home.config_dir() / "openbox-rc.xml";
        std::filesystem::create_directories(config.parent_path());
        std::ofstream(config) << "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                 "<keyboard></keyboard></openbox_config>\n";
        command.insert(command.end(), {"--config-file", config.string()});
    }
    auto openbox = std::make_unique<BackgroundProcess>(command);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto check = run_process({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (check.exit_code == 0 && check.output.find("window id") != std::string::npos)
            return openbox;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::unexpected("openbox did not take the display: " + openbox->output());
}

// Settings of a hidden start (the test's window keeps the focus) that recognises with
// pocketsphinx and plays no sounds.
inline void hidden_pocketsphinx_dictation(nlohmann::json& s) {
    offline_dictation(s);
    s["start_hidden"] = true;
}

}  // namespace wim_dax::test
