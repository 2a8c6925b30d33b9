// Process entry of wim_dax.
#include <fmt/core.h>

#include <cstdlib>
#include <span>
#include <string_view>

#include "app/stop_signal.h"
#include "app/storage/storage_paths.h"
#include "app/version.h"
#include "history/history_manager.h"

namespace {

void print_help() {
    fmt::print("wim_dax {}\n{}\n\nUsage: wim_dax [OPTIONS]\n\nOptions:\n  -h, --help  Print help\n",
               wim_dax::app::kVersion, wim_dax::app::kDescription);
}

bool display_available() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    for (std::string_view arg : std::span(argv + 1, argv + argc)) {
        if (arg == "-h" || arg == "--help") {
            print_help();
            return 0;
        }
        fmt::print(stderr,
                   "error: unexpected argument '{}' found\n\nUsage: wim_dax [OPTIONS]\n\n"
                   "For more information, try '--help'.\n",
                   arg);
        return 2;
    }

    // Before anything reads a path: portable mode decides where the data directory is.
    wim_dax::app::portable_data_dir();
    wim_dax::app::block_stop_signals();
    // The history database is brought up to date before anything else uses it; a history
    // that cannot be opened stops the start.
    auto history = wim_dax::history::HistoryManager::create({});
    if (!history) {
        fmt::print(stderr, "error: {}\n", history.error());
        return 1;
    }
    fmt::print(stderr, "Wim Dax {} is running; stop it with Ctrl+C.\n", wim_dax::app::kVersion);
    if (!display_available()) {
        fmt::print(stderr, "No display is available, so Wim Dax runs without windows.\n");
    }
    wim_dax::app::wait_for_stop_signal();
    fmt::print(stderr, "Wim Dax stopped.\n");
    return 0;
}
