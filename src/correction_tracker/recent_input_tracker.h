#pragma once

// When the user last typed and edited, as the recent-input listener records it; the
// correction monitor reads it to tell the user's own edits from a pasted dictation.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace wim_dax::correction_tracker {

struct RecentInputTracker {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> last_input;
    std::optional<std::chrono::steady_clock::time_point> last_edit_key;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t edit_keys = 0;
};

// Starts the listener over the desktop's key input; without one it logs why and the
// correction monitor goes without recent input.
void start_recent_input_listener(std::shared_ptr<RecentInputTracker> tracker);

}  // namespace wim_dax::correction_tracker
