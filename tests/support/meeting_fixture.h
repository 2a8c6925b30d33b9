#pragma once

// What meeting tests share: a complete session record, and a scripted native capture that
// answers with the texts, nulls and space values a test gives it and records every call.

#include <cstdint>
#include <deque>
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
    std::int64_t space = 1LL << 40;
    void* session_handle = nullptr;

    std::optional<std::string> capabilities() override {
        note("capabilities");
        return next(capability_answers);
    }
    void request_permissions() override { note("request_permissions"); }
    std::int64_t available_space(const std::string& path) override {
        note("available_space " + path);
        return space;
    }
    void* start(std::uint64_t, std::int32_t process_id, const std::string& microphone_id,
                bool include_microphone, meeting_capture::MeetingSampleCallback) override {
        note("start " + std::to_string(process_id) + " " + microphone_id + " " +
             (include_microphone ? "1" : "0"));
        return session_handle;
    }
    std::optional<std::string> status(void*) override {
        note("status");
        return next(status_answers);
    }
    void stop(void*) override { note("stop"); }
    void release(void*) override { note("release"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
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
    std::vector<std::string> calls_;
};

}  // namespace wim_dax::test
