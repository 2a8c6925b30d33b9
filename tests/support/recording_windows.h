/*
 * Replaces the real window system in tests: requests succeed without any effect on a screen,
 * except that creating the tray can be told to fail. Window requests append to lists under one
 * mutex, and the accessors return copies, so a test can inspect them while other threads go on.
 * The event handler and tray members are public and lie outside that mutex.
 */
#pragma once

// A window host that keeps no windows but records what was asked of it, in order
// ("create main", "show main", ...), with a tray whose creation can be made to fail. The
// records may be written and read from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell/window_host.h"

namespace wim_dax::test {

class RecordingWindows : public shell::WindowHost {
public:
    struct Tray final : shell::TrayIcon {
        bool visible = true;
        void set_visible(bool value) override { visible = value; }
    };

    // Labels given here count as windows that already exist; they leave no "create" step and no
    // entry in created().
    explicit RecordingWindows(std::vector<std::string> labels = {}) : labels_(std::move(labels)) {}

    std::vector<std::string> webview_labels() const override {
        std::lock_guard lock(mutex_);
        return labels_;
    }
    // The same default state is returned whatever was shown, hidden or minimized before, so tests
    // have to check steps() instead.
    shell::WindowState window_state(std::string_view) const override { return {}; }
    // All three lists change under one lock, so a thread that sees "create main" in steps() also
    // finds "main" among the labels. A label created twice is listed twice.
    std::expected<void, std::string> create(const shell::WindowSpec& spec) override {
        std::lock_guard lock(mutex_);
        created_.push_back(spec);
        labels_.push_back(spec.label);
        steps_.push_back("create " + spec.label);
        return {};
    }
    std::expected<void, std::string> unminimize(std::string_view label) override {
        return record("unminimize", label);
    }
    std::expected<void, std::string> show(std::string_view label) override {
        return record("show", label);
    }
    std::expected<void, std::string> hide(std::string_view label) override {
        return record("hide", label);
    }
    std::expected<void, std::string> focus(std::string_view label) override {
        return record("focus", label);
    }
    std::expected<void, std::string> reload(std::string_view label) override {
        return record("reload", label);
    }
    bool dark_theme(std::string_view) const override { return false; }
    // The handler is only stored: a test calls it directly to play a window event.
    void set_event_handler(shell::WindowEventHandler value) override { handler = std::move(value); }
    std::expected<std::shared_ptr<shell::TrayIcon>, std::string> create_tray(
        const shell::TraySpec&) override {
        if (tray_error) {
            return std::unexpected(*tray_error);
        }
        // The test and the application share this object, so the test can read `visible` after the
        // application changes it. Another call replaces `tray`.
        tray = std::make_shared<Tray>();
        return tray;
    }

    std::vector<std::string> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    // Only the steps are forgotten; labels and created windows stay, so a test can clear the
    // start-up steps and check what follows.
    void clear_steps() {
        std::lock_guard lock(mutex_);
        steps_.clear();
    }
    std::vector<shell::WindowSpec> created() const {
        std::lock_guard lock(mutex_);
        return created_;
    }

    // Set while the application is set up, before any other thread can use them.
    shell::WindowEventHandler handler;
    std::optional<std::string> tray_error;
    std::shared_ptr<Tray> tray;

protected:
    // Does not check that the label exists. It takes the mutex itself, which is not recursive, so
    // a caller already holding the lock, as create does, must append to the list directly.
    std::expected<void, std::string> record(std::string_view step, std::string_view label) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::string(step) + " " + std::string(label));
        return {};
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> labels_;
    std::vector<std::string> steps_;
    std::vector<shell::WindowSpec> created_;
};

}  // namespace wim_dax::test
