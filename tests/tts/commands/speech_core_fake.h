/*
 * Stands in for the speech core in command tests: commands call the overridden methods from their
 * own threads, while the test scripts answers and reads back what was asked. One mutex guards the
 * scripted answers and the records, and the reading methods return copies, so a test can look
 * while a command is still running. Most calls note themselves and answer at once. Pack installs
 * and reference transcriptions can instead be held, so that a test can act in the middle of one;
 * they note themselves before they wait.
 */
#pragma once

// A speech core that records every request with the thread name it was asked for, answers a
// scripted result, reads the test's settings store and lists scripted profile ids.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/threads/thread.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_service.h"
#include "tts/commands/speech_core.h"

namespace wim_dax::tts::commands {

// Owns its thread name, because speak receives it as a view that need not outlive the call.
struct SpokenRequest {
    SpeakRequest request;
    std::string thread_name;
};

class FakeSpeechCore final : public SpeechCore {
public:
    // Keeps a reference, so the settings service must outlive the fake.
    explicit FakeSpeechCore(settings::SettingsService& settings) : settings_(settings) {}

    settings::AppSettings settings() override;  // the store's record, read now
    // Notes the request even when the scripted answer is an error. The thread name is the one
    // passed in; no thread is started here, unlike the notes in calls(), which name the thread
    // that really made the call.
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

    // Leaves a note such as "check kokoro on" followed by the calling thread's name, so a test can
    // see that the check ran off the main thread. The settings passed in are not noted.
    std::expected<void, std::string> check_runtime(const settings::AppSettings&,
                                                   std::string_view provider_id) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("check " + std::string(provider_id) + " on " +
                         threads::current_thread_name());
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
        calls_.push_back("voices for " + settings::field::selected_tts_provider_id(settings) +
                         " on " + threads::current_thread_name());
        // Kept as a copy, so selection() can be read after the caller's settings are gone; a later
        // call replaces it.
        selection_ = settings::SettingsCopy(settings);
        return voices_;
    }
    void forget_system_voices() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("forget");
    }
    // Notes whether a model was given, not which one. The answer is shared with check_runtime, so
    // a scripted failure makes both fail.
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
    settings::SettingsCopy selection() const {
        std::lock_guard lock(mutex_);
        return selection_;
    }

    // Reads the store anew on each call and touches nothing the mutex guards, so it takes no lock.
    std::vector<TtsPackInfo> packs() override {
        return get_available_tts_packs(*settings::read_copy(settings_));
    }
    // Holds until the cancel flag is raised or the install is let go, then answers.
    std::expected<void, std::string> install_pack(const std::string& pack_id,
                                                  const models::CancelFlag& cancel) override {
        // A unique_lock, because the wait below has to let go of the mutex; otherwise
        // release_installs could never get in.
        std::unique_lock lock(mutex_);
        // Noted before waiting, so a test can tell from installs() that an install has begun and
        // then cancel or release it.
        installs_.push_back(pack_id + " on " + threads::current_thread_name());
        installing_.notify_all();
        // The cancel flag is raised without a notification: look at it now and then.
        while (!release_install_ && !models::is_cancelled(cancel)) {
            installing_.wait_for(lock, std::chrono::milliseconds(10));
        }
        // Looked at before the scripted answer: an install that is both cancelled and released
        // ends as cancelled.
        if (models::is_cancelled(cancel)) {
            return std::unexpected(std::string(models::kDownloadCancelled));
        }
        return install_answer_;
    }
    // Stays in force for later installs too, which then answer at once until hold_installs is
    // called.
    void release_installs(std::expected<void, std::string> answer) {
        std::lock_guard lock(mutex_);
        release_install_ = true;
        install_answer_ = std::move(answer);
        installing_.notify_all();
    }
    void hold_installs() {
        std::lock_guard lock(mutex_);
        release_install_ = false;
    }
    std::vector<std::string> installs() const {
        std::lock_guard lock(mutex_);
        return installs_;
    }
    std::expected<void, std::string> remove_pack(const std::string& pack_id) override {
        std::lock_guard lock(mutex_);
        removed_.push_back(pack_id);
        return remove_answer_;
    }

    std::expected<std::vector<std::string>, std::string> voice_profile_ids() override {
        std::lock_guard lock(mutex_);
        return profile_ids_;
    }
    void set_profile_ids(std::expected<std::vector<std::string>, std::string> ids) {
        std::lock_guard lock(mutex_);
        profile_ids_ = std::move(ids);
    }

    // Waits while transcriptions are held.
    std::expected<std::string, std::string> transcribe_reference(
        std::vector<float> samples) override {
        std::unique_lock lock(mutex_);
        // Noted and announced before the hold, so wait_for_transcriptions can return while this
        // call is still waiting.
        transcribed_.push_back(std::move(samples));
        transcribing_.notify_all();
        transcribing_.wait(lock, [this] { return !hold_transcriptions_; });
        // Read after the wait, so a transcript set during the hold is the one answered.
        return transcript_;
    }
    // Letting go wakes all waiting calls; starting a hold wakes them too, but they find the flag
    // set and wait on.
    void hold_transcriptions(bool hold) {
        std::lock_guard lock(mutex_);
        hold_transcriptions_ = hold;
        transcribing_.notify_all();
    }
    // Waits until `count` transcriptions were asked for.
    bool wait_for_transcriptions(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return transcribing_.wait_for(lock, timeout, [&] { return transcribed_.size() >= count; });
    }
    void set_transcript(std::expected<std::string, std::string> transcript) {
        std::lock_guard lock(mutex_);
        transcript_ = std::move(transcript);
    }
    // The samples of every transcription asked for.
    std::vector<std::vector<float>> transcribed() const {
        std::lock_guard lock(mutex_);
        return transcribed_;
    }
    std::shared_ptr<stt::SidecarManager> sidecar() override {
        std::lock_guard lock(mutex_);
        return sidecar_;
    }
    void set_sidecar(std::shared_ptr<stt::SidecarManager> sidecar) {
        std::lock_guard lock(mutex_);
        sidecar_ = std::move(sidecar);
    }
    // Needs no lock: the pointer is set at construction and never replaced.
    std::shared_ptr<models::ModelUsageRegistry> model_usage() override { return model_usage_; }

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
    // Mutable so that the const reading methods can lock it.
    mutable std::mutex mutex_;
    settings::SettingsService& settings_;
    // A default std::expected<void, ...> holds success, so a test that scripts nothing gets calls
    // that succeed.
    std::expected<void, std::string> answer_;
    std::vector<SpokenRequest> spoken_;
    std::vector<std::string> calls_;
    std::condition_variable installing_;
    // Installs are held from the start; a test that wants them to finish must release them.
    bool release_install_ = false;
    std::expected<void, std::string> install_answer_;
    std::vector<std::string> installs_;
    std::vector<std::string> removed_;
    std::expected<void, std::string> remove_answer_;
    std::expected<void, std::string> runtime_check_;
    std::expected<std::vector<VoiceInfo>, std::string> voices_;
    settings::SettingsCopy selection_;
    std::expected<std::vector<std::string>, std::string> profile_ids_;
    int stops_ = 0;
    std::expected<std::string, std::string> transcript_;
    std::vector<std::vector<float>> transcribed_;
    std::condition_variable transcribing_;
    bool hold_transcriptions_ = false;
    // Null until a test sets one.
    std::shared_ptr<stt::SidecarManager> sidecar_;
    std::shared_ptr<models::ModelUsageRegistry> model_usage_ =
        std::make_shared<models::ModelUsageRegistry>();
};

}  // namespace wim_dax::tts::commands
