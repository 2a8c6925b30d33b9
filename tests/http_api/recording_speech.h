#pragma once

// A speech manager that records what it is asked to speak and render and answers with what is
// set on it. Speaking and rendering can be held until released, one at a time or all, and a
// voice listing can be made to throw, as a broken voice source would.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hold_latch.h"
#include "http_api/speech_synthesis.h"

namespace wim_dax::http_api::test {

struct SpeakCall {
    tts::SpeakRequest request;
    std::string worker;
};

// A render as it reached the manager, with the thread it ran on.
struct RenderCall {
    tts::TtsRenderRequest request;
    std::string thread_name;
    std::size_t stack_bytes = 0;
    bool cancel_set = true;
};

class RecordingSpeech final : public SpeechSynthesis {
public:
    std::expected<void, std::string> speak(tts::SpeakRequest request,
                                           std::string_view worker_label) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({std::move(request), std::string(worker_label)});
            changed_.notify_all();
        }
        latch_.pass();
        return speak_answer;
    }
    std::expected<std::vector<std::filesystem::path>, std::string> render_chunks(
        tts::TtsRenderRequest request, std::shared_ptr<std::atomic<bool>> cancel) override {
        RenderCall call{.request = std::move(request), .cancel_set = cancel && cancel->load()};
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        call.thread_name = name;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &call.stack_bytes);
            pthread_attr_destroy(&attributes);
        }
        {
            std::lock_guard lock(mutex_);
            renders_.push_back(std::move(call));
            changed_.notify_all();
        }
        latch_.pass();
        std::lock_guard lock(mutex_);
        ++finished_renders_;
        return render_answer;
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
    std::vector<RenderCall> renders() {
        std::lock_guard lock(mutex_);
        return renders_;
    }
    void hold() { latch_.hold(); }
    void release_one() { latch_.release_one(); }
    void release() { latch_.release(); }
    // True once `count` speak requests, or renders, reached the manager.
    bool wait_for_calls(std::size_t count,
                        std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
    }
    bool wait_for_renders(std::size_t count,
                          std::chrono::seconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return renders_.size() >= count; });
    }
    std::size_t finished_renders() {
        std::lock_guard lock(mutex_);
        return finished_renders_;
    }

    std::expected<void, std::string> speak_answer;
    std::expected<std::vector<std::filesystem::path>, std::string> render_answer;
    std::expected<std::vector<tts::VoiceInfo>, std::string> voices;
    bool listing_throws = false;

private:
    HoldLatch latch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t finished_renders_ = 0;
    std::vector<SpeakCall> calls_;
    std::vector<RenderCall> renders_;
};

}  // namespace wim_dax::http_api::test
