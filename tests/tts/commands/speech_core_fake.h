#pragma once

// A speech core that records every request with the thread name it was asked for, answers a
// scripted result, reads the test's settings store and lists scripted profile ids.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/threads/thread.h"
#include "settings/settings_service.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

struct SpokenRequest {
    SpeakRequest request;
    std::string thread_name;
};

class FakeSpeechCore final : public SpeechCore {
public:
    explicit FakeSpeechCore(settings::SettingsService& settings) : settings_(settings) {}

    settings::AppSettings settings() override { return settings_.get_settings(); }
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

    std::expected<void, std::string> check_runtime(const settings::AppSettings&,
                                                   std::string_view provider_id) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("check " + std::string(provider_id) + " on " + threads::current_thread_name());
        return runtime_check_;
    }
    std::expected<std::vector<VoiceInfo>, std::string> available_voices() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("voices on " + threads::current_thread_name());
        return voices_;
    }
    std::expected<std::vector<VoiceInfo>, std::string> voices_for(
        const settings::AppSettings& settings) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("voices for " + settings.selected_tts_provider_id + " on " +
                         threads::current_thread_name());
        selection_ = settings;
        return voices_;
    }
    void forget_system_voices() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("forget");
    }
    std::expected<void, std::string> prepare_runtime(
        std::string_view provider_id, const std::optional<std::string>& model_id) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("prepare " + std::string(provider_id) + (model_id ? " model" : "") +
                         " on " + threads::current_thread_name());
        return runtime_check_;
    }
    void set_runtime_check(std::expected<void, std::string> answer) {
        std::lock_guard lock(mutex_);
        runtime_check_ = std::move(answer);
    }
    void set_voices(std::expected<std::vector<VoiceInfo>, std::string> voices) {
        std::lock_guard lock(mutex_);
        voices_ = std::move(voices);
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    settings::AppSettings selection() const {
        std::lock_guard lock(mutex_);
        return selection_;
    }

    std::expected<std::vector<std::string>, std::string> voice_profile_ids() override {
        std::lock_guard lock(mutex_);
        return profile_ids_;
    }
    void set_profile_ids(std::expected<std::vector<std::string>, std::string> ids) {
        std::lock_guard lock(mutex_);
        profile_ids_ = std::move(ids);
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
    settings::SettingsService& settings_;
    std::expected<void, std::string> answer_;
    std::vector<SpokenRequest> spoken_;
    std::vector<std::string> calls_;
    std::expected<void, std::string> runtime_check_;
    std::expected<std::vector<VoiceInfo>, std::string> voices_;
    settings::AppSettings selection_;
    std::expected<std::vector<std::string>, std::string> profile_ids_;
    int stops_ = 0;
};

}  // namespace wim_dax::tts::commands
