/*
 * Runs Chromium as a BackgroundProcess with a profile folder given by the caller, and stops it
 * when the object goes away. Starting does not wait for the window: the constructor returns once
 * the process is spawned, and a failed start shows only in pid() and output().
 */
#include "support/chromium_window.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "support/build_paths.h"

namespace wim_dax::test {

ChromiumWindow::ChromiumWindow(const std::filesystem::path& profile, const std::string& url) {
    std::vector<std::string> argv = {WIM_DAX_TIED_CHROMIUM,
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--password-store=basic",
                                     "--user-data-dir=" + profile.string()};
    // Chromium will not start as root with its sandbox.
    if (::geteuid() == 0) {
        argv.push_back("--no-sandbox");
    }
    argv.push_back(url);
    process_ = std::make_unique<BackgroundProcess>(argv);
}

bool ChromiumWindow::installed() {
    // An unset PATH is treated as an empty one, which gives false. Empty entries, which a shell
    // would read as the current folder, are skipped.
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((folder + "/chromium").c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

ChromiumWindow::~ChromiumWindow() {
    // SIGTERM comes first so that the browser can shut down by itself. If it is still running
    // after 10 seconds, destroying process_ kills it with SIGKILL. For a browser that never
    // started, both calls return at once.
    process_->send_signal(SIGTERM);
    process_->wait(std::chrono::seconds(10));
}

}  // namespace wim_dax::test
