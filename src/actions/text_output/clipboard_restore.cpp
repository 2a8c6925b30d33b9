/*
 * Waits out a paste, then writes the earlier clipboard contents back if the clipboard still holds
 * that paste. A counter shared by the process tells whether a newer paste took over.
 */
#include "actions/text_output/clipboard_restore.h"

#include <thread>

#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::actions::text_output {
namespace {

constexpr std::string_view kChanged =
    "Skipping clipboard restore because the clipboard changed after paste";

// The change count decides when one was recorded; otherwise the text must still equal the pasted
// one, and an unreadable clipboard counts as changed.
bool clipboard_unchanged(const ClipboardRestoreJob& job) {
    if (job.expected_change_count)
        return job.clipboard->change_count() == job.expected_change_count;
    const auto text = job.clipboard->read_text();
    return text && *text && **text == job.pasted_text;
}

}  // namespace

std::atomic<std::uint64_t>& paste_generation() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

void run_clipboard_restore(const ClipboardRestoreJob& job) {
    std::this_thread::sleep_for(job.delay);
    // Must follow the sleep to notice pastes made meanwhile: job 4 gives up once the counter reads
    // 5, leaving the restore to job 5.
    if (paste_generation().load(std::memory_order_acquire) != job.generation) {
        log::info(kClipboardLog,
                  "Skipping clipboard restore because a newer Wim Dax paste superseded it");
        return;
    }
    if (!clipboard_unchanged(job)) {
        log::info(kClipboardLog, "{}", kChanged);
        return;
    }
    if (auto written = job.clipboard->write_all(job.restore); !written)
        log::warn(kClipboardLog, "Failed to restore clipboard: {}", written.error());
}

void spawn_clipboard_restore(ClipboardRestoreJob job) {
    // Detached: the job holds its clipboard by shared pointer and the rest by value.
    auto spawned =
        threads::spawn_detached({}, [job = std::move(job)] { run_clipboard_restore(job); });
    if (!spawned)
        log::warn(kClipboardLog, "Failed to restore clipboard: {}", spawned.error());
}

}  // namespace wim_dax::actions::text_output
