#pragma once

// The stand-in speech runtime (tests/support/runtime) laid out as an installed root, with its
// `.venv/bin/python` linking Debian's Python, and counting sleepers for the supervision waits.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "stt/servers/sidecar_processes.h"
#include "support/build_paths.h"

namespace wim_dax::tts::sidecar::testing {

inline constexpr const char* kPython = "/usr/bin/python3";

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// `<root>/runtime/{app.py,config.py}` and `<root>/.venv/bin/python`; a `missing_id` is cut out
// of config.py.
inline std::filesystem::path lay_out_stand_in_runtime(const std::filesystem::path& root,
                                                      const std::string& missing_id = {}) {
    namespace fs = std::filesystem;
    const fs::path source = test::build_path(WIM_DAX_STAND_IN_RUNTIME);
    fs::create_directories(root / "runtime");
    for (const char* name : {"__init__.py", "app.py"}) {
        fs::copy_file(source / name, root / "runtime" / name, fs::copy_options::overwrite_existing);
    }
    std::string config = read_text(source / "config.py");
    if (!missing_id.empty()) {
        config = std::regex_replace(config, std::regex("\\s*\"" + missing_id + "\","), "");
    }
    std::ofstream(root / "runtime" / "config.py") << config;
    fs::create_directories(root / ".venv" / "bin");
    std::error_code ignored;
    fs::create_symlink(kPython, root / ".venv" / "bin" / "python", ignored);
    return root;
}

// Counts the pauses and sleeps a tenth of each.
struct CountingSleeper {
    stt::servers::Sleeper sleeper() {
        return [this](std::chrono::milliseconds pause) {
            ++sleeps;
            std::this_thread::sleep_for(pause / 10);
        };
    }
    std::atomic<int> sleeps = 0;
};

// Sleeps nothing, counting.
struct InstantSleeper {
    stt::servers::Sleeper sleeper() {
        return [this](std::chrono::milliseconds) { ++sleeps; };
    }
    std::atomic<int> sleeps = 0;
};

}  // namespace wim_dax::tts::sidecar::testing
