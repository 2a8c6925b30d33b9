#pragma once

// A screen source whose captures wait at a gate the test opens, so a test decides how long a
// capture runs.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/native_bridge/screen_source.h"

namespace wim_dax::platform::native_bridge::test {

class ScriptedScreen final : public ScreenSource {
public:
    bool permitted = true;
    std::optional<screen_capture::DisplayArea> display =
        screen_capture::DisplayArea{.display_id = 1, .width = 4, .height = 2};
    std::vector<screen_capture::RecognizedLine> lines;
    bool throws = false;
    bool complete = true;                           // false: the reading ran out of time
    std::chrono::steady_clock::time_point read_by;  // the deadline the last reading was given

    bool recording_permitted() override { return permitted; }
    std::optional<screen_capture::DisplayArea> active_display() override { return display; }

    std::expected<DisplayPicture, std::string> capture_display(
        const screen_capture::DisplayArea& area) override {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        if (throws) {
            ++ended_;
            changed_.notify_all();
            throw std::runtime_error("scripted failure");
        }
        ++ended_;
        changed_.notify_all();
        return DisplayPicture{.bitmap = {.pixels = std::vector<std::uint8_t>(32, 7),
                                         .width = area.width,
                                         .height = area.height,
                                         .bytes_per_row = area.width * 4,
                                         .display_id = area.display_id}};
    }

    std::expected<screen_capture::TextReading, std::string> recognize_text(
        const DisplayPicture&, std::string_view,
        std::chrono::steady_clock::time_point deadline) override {
        read_by = deadline;
        return screen_capture::TextReading{.lines = lines, .complete = complete};
    }

    void close_gate() {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open_gate() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait_started(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }
    void wait_ended(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int started_ = 0;
    int ended_ = 0;
};

}  // namespace wim_dax::platform::native_bridge::test
