#pragma once

// What meeting tests share: a complete session record, and a scripted native capture that
// answers with the texts, nulls and space values a test gives it, records every call and keeps
// the sample callback it was started with.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meeting_capture/meeting_capture_bridge.h"
#include "meeting_capture/meeting_records.h"

namespace wim_dax::test {

inline meeting_capture::MeetingSession sample_meeting_session(std::string_view id,
                                                              std::string_view state = "recorded",
                                                              std::int64_t created_at = 1) {
    meeting_capture::MeetingSession session;
    session.id = std::string(id);
    session.title = "Weekly planning";
    session.created_at = created_at;
    session.state = std::string(state);
    session.system_source = "All system audio";
    session.microphone_id = "default";
    session.include_microphone = true;
    session.sample_rate = 16000;
    session.backend = "ScreenCaptureKit separate audio/microphone outputs";
    return session;
}

class FakeMeetingBridge final : public meeting_capture::MeetingCaptureBridge {
public:
    // Answered in turn; the last one stays.
    std::deque<std::optional<std::string>> capability_answers{std::nullopt};
    std::deque<std::optional<std::string>> status_answers{std::nullopt};
    std::atomic<std::int64_t> space = 1LL << 40;
    void* session_handle = nullptr;
    // Run inside the calls, on the caller's thread, before the call is noted (a start hook can
    // deliver buffers while the recording is still waiting for the start).
    std::function<void()> on_available_space;
    std::function<void()> on_start;
    std::function<void()> on_status;

    std::optional<std::string> capabilities() override {
        note("capabilities");
        return next(capability_answers);
    }
    void request_permissions() override { note("request_permissions"); }
    std::int64_t available_space(const std::string& path) override {
        if (on_available_space) {
            on_available_space();
        }
        note("available_space " + path);
        return space;
    }
    void* start(std::uint64_t context, std::int32_t process_id, const std::string& microphone_id,
                bool include_microphone, meeting_capture::MeetingSampleCallback callback) override {
        {
            std::lock_guard lock(mutex_);
            context_ = context;
            callback_ = callback;
        }
        if (on_start) {
            on_start();
        }
        note("start " + std::to_string(process_id) + " " + microphone_id + " " +
             (include_microphone ? "1" : "0"));
        return session_handle;
    }
    std::optional<std::string> status(void*) override {
        auto answer = next(status_answers);
        if (on_status) {
            on_status();
        }
        note("status");
        return answer;
    }
    void stop(void*) override { note("stop"); }
    void release(void*) override { note("release"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t count(std::string_view call) const {
        std::lock_guard lock(mutex_);
        return count_locked(call);
    }
    // Waits until `call` has been made at least `times` times.
    bool wait_for(std::string_view call, std::size_t times,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        std::unique_lock lock(mutex_);
        return called_.wait_for(lock, timeout, [&] { return count_locked(call) >= times; });
    }
    // From now on every status answer is `answer`.
    void answer_status(std::optional<std::string> answer) {
        std::lock_guard lock(mutex_);
        status_answers = {std::move(answer)};
    }
    // One buffer of `frames` samples of `value` to the callback of the last start.
    void deliver(std::int32_t track, std::int32_t frames, std::int64_t timestamp_us,
                 float value = 0.25F) const {
        const std::vector<float> samples(static_cast<std::size_t>(frames), value);
        std::uint64_t context = 0;
        meeting_capture::MeetingSampleCallback callback = nullptr;
        {
            std::lock_guard lock(mutex_);
            context = context_;
            callback = callback_;
        }
        callback(context, track, samples.data(), frames, timestamp_us, 48000, 2);
    }
    std::uint64_t context() const {
        std::lock_guard lock(mutex_);
        return context_;
    }

private:
    void note(std::string call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        called_.notify_all();
    }
    std::size_t count_locked(std::string_view call) const {
        std::size_t n = 0;
        for (const auto& made : calls_) {
            n += made == call || made.starts_with(std::string(call) + " ") ? 1 : 0;
        }
        return n;
    }
    std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
        std::lock_guard lock(mutex_);
        auto answer = answers.front();
        if (answers.size() > 1) {
            answers.pop_front();
        }
        return answer;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable called_;
    std::vector<std::string> calls_;
    std::uint64_t context_ = 0;
    meeting_capture::MeetingSampleCallback callback_ = nullptr;
};

}  // namespace wim_dax::test
