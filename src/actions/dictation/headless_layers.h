#pragma once

// The main thread, windows and tray when there is no desktop: each keeps every call it gets,
// in order, so tests and headless runs can see what dictation asked of the desktop.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "actions/dictation/dictation_layers.h"

namespace wim_dax::actions::dictation {

// Runs posted tasks in order on a thread of its own.
class HeadlessMainThread final : public MainThread {
public:
    HeadlessMainThread();
    ~HeadlessMainThread() override;
    HeadlessMainThread(const HeadlessMainThread&) = delete;
    HeadlessMainThread& operator=(const HeadlessMainThread&) = delete;

    std::expected<void, std::string> post(std::function<void()> task) override;

    // Waits until every task posted so far has run.
    void drain();
    // Ends the thread; later posts fail.
    void stop();
    std::size_t tasks_run() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::size_t posted_ = 0;
    std::size_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

struct WindowCall {
    // "show_main_window", "create_overlay", "show_overlay", "emit", "hide", "notice"
    std::string what;
    std::string label;
    std::string event;
    nlohmann::json payload;
};

class HeadlessWindows final : public DictationWindows {
public:
    void set_labels(std::vector<std::string> labels);
    void set_focused(std::string label, std::expected<bool, std::string> focused);
    // False: the overlay can never be made.
    void set_overlay_can_exist(bool can_exist);
    std::vector<WindowCall> calls() const;
    std::vector<WindowCall> calls(std::string_view what) const;

    std::vector<std::string> webview_labels() const override;
    std::expected<bool, std::string> is_focused(std::string_view label) override;
    bool window_exists(std::string_view label) const override;
    void show_main_window() override;
    bool create_recording_overlay() override;
    void show_recording_overlay(settings::OverlayPosition position) override;
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             const nlohmann::json& payload) override;
    std::expected<void, std::string> hide(std::string_view label) override;
    void show_notice(const std::string& text) override;
    bool page_shown(std::string_view label) const override;

private:
    void record(WindowCall call);

    mutable std::mutex mutex_;
    std::vector<std::string> labels_ = {"main"};
    std::map<std::string, std::expected<bool, std::string>, std::less<>> focus_;
    bool overlay_can_exist_ = true;
    std::vector<WindowCall> calls_;
};

class HeadlessTray final : public Tray {
public:
    void update_tray_icon(TrayState state) override;
    std::vector<TrayState> states() const;

private:
    mutable std::mutex mutex_;
    std::vector<TrayState> states_;
};

}  // namespace wim_dax::actions::dictation
