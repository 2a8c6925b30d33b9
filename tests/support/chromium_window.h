#pragma once

// Chromium in a window of the current display, as a user runs it: no automation and no
// accessibility flag, a fresh profile, and nothing reached outside this machine. It ends with the
// test (tied_chromium), however the test ends; it also ends with the thread that made it, which
// must outlive it.

#include <filesystem>
#include <memory>
#include <string>

#include "support/background_process.h"

namespace wim_dax::test {

class ChromiumWindow {
public:
    // Opens `url`; the profile goes into `profile`, a folder of its own.
    ChromiumWindow(const std::filesystem::path& profile, const std::string& url);
    // Ends the browser with SIGTERM, so that it takes its helper processes along.
    ~ChromiumWindow();
    ChromiumWindow(const ChromiumWindow&) = delete;
    ChromiumWindow& operator=(const ChromiumWindow&) = delete;

    // Whether a chromium program is on PATH (Debian's package chromium).
    static bool installed();

    pid_t pid() const { return process_->pid(); }
    std::string output() const { return process_->output(); }

private:
    std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace wim_dax::test
