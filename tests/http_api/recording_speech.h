#pragma once

// A speech manager that records what it is asked to speak and answers with what is set on it;
// a voice listing can be made to throw, as a broken voice source would.

#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "http_api/speech_synthesis.h"

namespace wim_dax::http_api::test {

struct SpeakCall {
    tts::SpeakRequest request;
    std::string worker;
};

class RecordingSpeech final : public SpeechSynthesis {
public:
    std::expected<void, std::string> speak(tts::SpeakRequest request,
                                           std::string_view worker_label) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::move(request), std::string(worker_label)});
        return speak_answer;
    }
    std::expected<std::vector<tts::VoiceInfo>, std::string> available_tts_voices() override {
        if (listing_throws) {
            throw std::runtime_error("voice source broke");
        }
        return voices;
    }

    std::vector<SpeakCall> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::expected<void, std::string> speak_answer;
    std::expected<std::vector<tts::VoiceInfo>, std::string> voices;
    bool listing_throws = false;

private:
    std::mutex mutex_;
    std::vector<SpeakCall> calls_;
};

}  // namespace wim_dax::http_api::test
