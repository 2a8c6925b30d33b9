/*
 * Stands in for the main thread, the windows and the tray without a desktop. The main thread is a
 * real worker that runs posted tasks one at a time in posting order, with posted and finished
 * counts that let drain wait for it. The windows and the tray record the calls made on them for
 * later reading, and the window answers come from values set beforehand. Each object guards its
 * state with its own mutex, so calls can come from the worker and from other threads.
 */
#include "actions/dictation/headless_layers.h"

#include <algorithm>

#include "platform/log/log.h"

namespace wim_dax::actions::dictation {

HeadlessMainThread::HeadlessMainThread() : thread_([this] { run(); }) {}

// Joining here keeps the worker from using the queue and counters after they are destroyed.
HeadlessMainThread::~HeadlessMainThread() {
    stop();
}

std::expected<void, std::string> HeadlessMainThread::post(std::function<void()> task) {
    {
        // The stop check and the push share one lock, so a task is either refused or sure to be
        // seen by the worker before it exits.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return std::unexpected(std::string("The main thread takes no more tasks."));
        }
        queue_.push_back(std::move(task));
        ++posted_;
    }
    changed_.notify_all();
    return {};
}

void HeadlessMainThread::drain() {
    std::unique_lock lock(mutex_);
    // The target is fixed at entry, so later posts do not prolong the wait: with 3 posted and 1
    // done it waits for done_ to reach 3, even if a fourth arrives. It also returns early once
    // stopping begins. A task must not call this, since it is counted as done only after it
    // returns.
    const std::size_t target = posted_;
    changed_.wait(lock, [&] { return done_ >= target || stopping_; });
}

void HeadlessMainThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Makes a second call harmless, such as the destructor's after an explicit stop.
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::size_t HeadlessMainThread::tasks_run() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void HeadlessMainThread::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        // The wait ends with an empty queue only when stopping, so tasks accepted before the stop
        // still run.
        if (queue_.empty()) {
            return;
        }
        auto task = std::move(queue_.front());
        queue_.pop_front();
        // Released while the task runs so that the task itself can post more work.
        lock.unlock();
        // An exception leaving a thread's function would end the process, so a failed task is
        // logged and the loop goes on.
        try {
            task();
        } catch (const std::exception& error) {
            log::error("wim_dax::actions", "A main-thread task failed: {}", error.what());
        }
        lock.lock();
        // Counted after a failure too; otherwise drain would wait for a number that is never
        // reached.
        ++done_;
        changed_.notify_all();
    }
}

void HeadlessWindows::set_labels(std::vector<std::string> labels) {
    std::lock_guard lock(mutex_);
    labels_ = std::move(labels);
}

void HeadlessWindows::set_focused(std::string label, std::expected<bool, std::string> focused) {
    std::lock_guard lock(mutex_);
    focus_.insert_or_assign(std::move(label), std::move(focused));
}

void HeadlessWindows::set_overlay_can_exist(bool can_exist) {
    std::lock_guard lock(mutex_);
    overlay_can_exist_ = can_exist;
}

std::vector<WindowCall> HeadlessWindows::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<WindowCall> HeadlessWindows::calls(std::string_view what) const {
    std::vector<WindowCall> chosen;
    // calls() hands back a copy made under the lock, so moving entries out of it leaves the record
    // intact.
    for (WindowCall& call : calls()) {
        if (call.what == what) {
            chosen.push_back(std::move(call));
        }
    }
    return chosen;
}

std::vector<std::string> HeadlessWindows::webview_labels() const {
    std::lock_guard lock(mutex_);
    return labels_;
}

std::expected<bool, std::string> HeadlessWindows::is_focused(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto found = focus_.find(label);
    // A label without a set value is simply not focused; an error stored by set_focused is
    // returned as it stands.
    return found == focus_.end() ? false : found->second;
}

bool HeadlessWindows::window_exists(std::string_view label) const {
    std::lock_guard lock(mutex_);
    return std::ranges::find(labels_, label) != labels_.end();
}

void HeadlessWindows::show_main_window() {
    record({.what = "show_main_window", .label = "main"});
}

bool HeadlessWindows::create_recording_overlay() {
    // record takes the mutex itself, so it comes before the lock below. The attempt is recorded
    // even when the overlay may not exist.
    record({.what = "create_overlay", .label = std::string(kOverlayLabel)});
    std::lock_guard lock(mutex_);
    if (!overlay_can_exist_) {
        return false;
    }
    // Adding the label makes window_exists and webview_labels report the overlay from now on; the
    // check keeps repeated calls from listing it twice.
    if (std::ranges::find(labels_, kOverlayLabel) == labels_.end()) {
        labels_.emplace_back(kOverlayLabel);
    }
    return true;
}

void HeadlessWindows::show_recording_overlay(settings::OverlayPosition position) {
    record({.what = "show_overlay",
            .label = std::string(kOverlayLabel),
            .payload = std::string(settings::to_stored_name(position))});
}

std::expected<void, std::string> HeadlessWindows::emit_to(std::string_view label,
                                                          std::string_view event,
                                                          const nlohmann::json& payload) {
    record({.what = "emit",
            .label = std::string(label),
            .event = std::string(event),
            .payload = payload});
    return {};
}

std::expected<void, std::string> HeadlessWindows::hide(std::string_view label) {
    record({.what = "hide", .label = std::string(label)});
    return {};
}

void HeadlessWindows::show_notice(const std::string& text) {
    record({.what = "notice", .label = std::string(kOverlayLabel), .payload = text});
}

bool HeadlessWindows::page_shown(std::string_view) const {
    // There is no page to wait for, so each window counts as drawn.
    return true;
}

void HeadlessWindows::record(WindowCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void HeadlessTray::update_tray_icon(TrayState state) {
    std::lock_guard lock(mutex_);
    // Repeated states are kept, so the list shows each update in order and not just the changes.
    states_.push_back(state);
}

std::vector<TrayState> HeadlessTray::states() const {
    std::lock_guard lock(mutex_);
    return states_;
}

}  // namespace wim_dax::actions::dictation
