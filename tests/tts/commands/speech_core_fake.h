#pragma once

// A speech core that records every request with the thread name it was asked for, answers a
// scripted result and reads the settings of the test.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

struct SpokenRequest {
    SpeakRequest request;
    std::string thread_name;
};

class FakeSpeechCore final : public SpeechCore {
public:
    settings::AppSettings settings() override {
        std::lock_guard lock(mutex_);
        return settings_;
    }
    std::expected<void, std::string> speak(SpeakRequest request,
                                           std::string_view thread_name) override {
        std::lock_guard lock(mutex_);
        spoken_.push_back({std::move(request), std::string(thread_name)});
        return answer_;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        ++stops_;
    }

    void set_settings(settings::AppSettings settings) {
        std::lock_guard lock(mutex_);
        settings_ = std::move(settings);
    }
    void set_answer(std::expected<void, std::string> answer) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    std::vector<SpokenRequest> spoken() const {
        std::lock_guard lock(mutex_);
        return spoken_;
    }
    int stops() const {
        std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    mutable std::mutex mutex_;
    settings::AppSettings settings_;
    std::expected<void, std::string> answer_;
    std::vector<SpokenRequest> spoken_;
    int stops_ = 0;
};

}  // namespace wim_dax::tts::commands
