#pragma once

// Puts back what the clipboard held before a paste, a moment after the paste, unless a newer
// paste or somebody else changed the clipboard in the meantime.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard/clipboard.h"

namespace wim_dax::actions::text_output {

inline constexpr std::string_view kClipboardLog = "wim_dax::clipboard";
inline constexpr std::chrono::milliseconds kRestoreDelay{150};

// PASTE_GENERATION: raised by every clipboard paste; only the newest paste's job restores.
std::atomic<std::uint64_t>& paste_generation();

struct ClipboardRestoreJob {
    // Read right after the paste wrote and marked the clipboard; none when it could not be.
    std::optional<std::uint64_t> expected_change_count;
    std::shared_ptr<clipboard::Clipboard> clipboard;
    std::string pasted_text;
    // Every target the clipboard offered before, images included.
    clipboard::ClipboardContents restore;
    std::chrono::milliseconds delay = kRestoreDelay;
    std::uint64_t generation = 0;
};

// The job on the calling thread, delay included.
void run_clipboard_restore(const ClipboardRestoreJob& job);

// The job on a detached thread of its own.
void spawn_clipboard_restore(ClipboardRestoreJob job);

}  // namespace wim_dax::actions::text_output
