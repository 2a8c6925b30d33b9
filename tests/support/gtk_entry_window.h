#pragma once

// The GTK 3 entry window of gtk_entry_window.c, run under its own D-Bus session (or the
// current one) on the current display: wait until it has the focus, put text or keys into it,
// then read what it holds.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/background_process.h"
#include "support/build_paths.h"

namespace wim_dax::test {

// Which session bus the window's accessibility joins.
enum class EntryBus {
    OwnSession,  // a bus of its own: no accessibility client reads it
    Current,     // DBUS_SESSION_BUS_ADDRESS's, where the program's accessibility reads it
};

class GtkEntryWindow {
public:
    // Waits until the entry has the focus; `ready()` is false when it did not in time.
    explicit GtkEntryWindow(const std::string& initial_text = {},
                            EntryBus bus = EntryBus::OwnSession) {
        std::vector<std::string> argv = {WIM_DAX_GTK_ENTRY_WINDOW};
        // On a bus of its own nobody reads the window's accessibility, and GTK's bridge would
        // block its start while a loaded machine brings up the accessibility bus.
        if (bus == EntryBus::OwnSession)
            argv.insert(argv.begin(), {"dbus-run-session", "--", "env", "NO_AT_BRIDGE=1"});
        if (!initial_text.empty())
            argv.push_back(initial_text);
        process_ = std::make_unique<BackgroundProcess>(argv);
        // A loaded machine may take a while to start GTK under a bus of its own.
        if (!process_->wait_for_output("ready ", std::chrono::seconds(60)))
            return;
        const std::string output = process_->output();
        pid_ = static_cast<pid_t>(std::stol(output.substr(output.find("ready ") + 6)));
    }

    bool ready() const { return pid_.has_value(); }
    pid_t pid() const { return pid_.value_or(-1); }
    std::string output() const { return process_->output(); }
    // Whether a key press line such as "key ctrl+Return" came `times` times within `wait`.
    bool saw_key(const std::string& key, std::chrono::milliseconds wait,
                 std::size_t times = 1) const {
        return process_->wait_for_output("key " + key + "\n", wait, times);
    }

    // Whether the entry's text changed within `wait`, and whether it came to read `text`: a paste
    // reaches the entry a moment after the key stroke that asked for it.
    bool changed(std::chrono::milliseconds wait) const {
        return process_->wait_for_output("changed: ", wait);
    }
    bool shows(const std::string& text, std::chrono::milliseconds wait) const {
        return process_->wait_for_output("changed: " + text + "\n", wait);
    }

    // The entry's text as of its last change; empty before any.
    std::string text_now() const {
        const std::string output = process_->output();
        const auto at = output.rfind("changed: ");
        if (at == std::string::npos)
            return {};
        const auto start = at + 9;
        return output.substr(start, output.find('\n', start) - start);
    }

    // Closes the window: the entry's text, none when the window did not answer.
    std::optional<std::string> close() {
        if (!pid_)
            return std::nullopt;
        ::kill(*pid_, SIGTERM);
        if (!process_->wait_for_output("text: ", std::chrono::seconds(30)))
            return std::nullopt;
        process_->wait(std::chrono::seconds(30));
        const std::string output = process_->output();
        const auto start = output.find("text: ") + 6;
        return output.substr(start, output.find('\n', start) - start);
    }

private:
    std::unique_ptr<BackgroundProcess> process_;
    std::optional<pid_t> pid_;
};

}  // namespace wim_dax::test
