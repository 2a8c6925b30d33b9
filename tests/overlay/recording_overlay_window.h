/*
 * Stands in for the overlay window in tests by writing each create, resize, move, show, hide and
 * emit into one ordered list and reporting success. Tests read that list whole or as short step
 * names, and set by hand what the window reports about its existence and its page. One mutex
 * guards all state, since calls may come from the main thread and from a hide thread. It is not
 * recursive, so no method may call another locking one while holding it.
 */
#pragma once

// An overlay window that keeps no window but records each call, in order, on given displays.

#include <mutex>
#include <string>
#include <vector>

#include "overlay/overlay_window.h"

namespace wim_dax::overlay::test {

// A call fills only the members that belong to its kind; the others keep their default values, so
// a "show" has a default size and position.
struct OverlayCall {
    std::string what;  // "create", "resize", "move", "show", "hide", "emit"
    OverlayPoint position;
    OverlaySize size;
    std::string url;
    std::string event;
    nlohmann::json payload;
};

class RecordingOverlayWindow final : public OverlayWindowHost {
public:
    explicit RecordingOverlayWindow(DisplayLayout layout = {}) : layout_(std::move(layout)) {}

    bool exists() const override {
        std::lock_guard lock(mutex_);
        return exists_;
    }
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::json& payload) override {
        return record({.what = "emit", .event = std::string(event), .payload = payload});
    }
    bool page_shown() const override {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    std::expected<void, std::string> create(const OverlayWindowSpec& spec) override {
        {
            // The inner scope releases the mutex before record takes it again; holding it across
            // both would deadlock.
            std::lock_guard lock(mutex_);
            exists_ = true;
        }
        return record(
            {.what = "create", .position = spec.position, .size = spec.size, .url = spec.url});
    }
    std::expected<void, std::string> resize(OverlaySize size) override {
        return record({.what = "resize", .size = size});
    }
    std::expected<void, std::string> move(OverlayPoint position) override {
        return record({.what = "move", .position = position});
    }
    std::expected<void, std::string> show() override { return record({.what = "show"}); }
    // Only records the call: exists_ and shown_ stay as they were, so a hidden window still counts
    // as built.
    std::expected<void, std::string> hide() override { return record({.what = "hide"}); }
    DisplayLayout displays() const override {
        std::lock_guard lock(mutex_);
        return layout_;
    }

    // Whether the page has drawn what it was shown for; it has from the start.
    void set_shown(bool shown) {
        std::lock_guard lock(mutex_);
        shown_ = shown;
    }
    // Marks the window as built without a create call.
    void set_exists(bool exists) {
        std::lock_guard lock(mutex_);
        exists_ = exists;
    }
    std::vector<OverlayCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Works on the copy from calls() and takes no lock itself, as calls() already does. An emit
    // becomes "emit show-overlay", so one comparison checks both order and event.
    std::vector<std::string> steps() const {
        std::vector<std::string> names;
        for (const auto& call : calls()) {
            names.push_back(call.what == "emit" ? "emit " + call.event : call.what);
        }
        return names;
    }
    // Forgets the calls but keeps exists_, so a later show still finds the window built.
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    std::expected<void, std::string> record(OverlayCall call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return {};
    }

    mutable std::mutex mutex_;
    DisplayLayout layout_;
    bool exists_ = false;
    bool shown_ = true;
    std::vector<OverlayCall> calls_;
};

}  // namespace wim_dax::overlay::test
