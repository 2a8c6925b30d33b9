#pragma once

// The hotkey events a manager reports until it has been quiet for a moment.

#include <chrono>
#include <thread>
#include <vector>

#include "shortcut/tolva_keys/hotkey_manager.h"

namespace wim_dax::shortcut::tolva_keys {

inline std::vector<HotkeyEvent> settled_events(HotkeyManager& manager) {
    using namespace std::chrono_literals;
    std::vector<HotkeyEvent> seen;
    auto quiet_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quiet_since < 200ms) {
        if (auto event = manager.try_recv()) {
            seen.push_back(*event);
            quiet_since = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    return seen;
}

}  // namespace wim_dax::shortcut::tolva_keys
