#pragma once

// The dictation transcription manager as the model commands and the dictation actions reach it.

#include <memory>

#include "actions/dictation/dictation_layers.h"
#include "audio_toolkit/recording/recording_manager.h"
#include "models/transcription_control.h"
#include "stt/builtin_whisper.h"
#include "stt/followed_dictation.h"
#include "stt/transcription_manager.h"

namespace wim_dax::app {

class ManagerTranscriptionControl final : public models::TranscriptionControl {
public:
    explicit ManagerTranscriptionControl(std::shared_ptr<stt::TranscriptionManager> manager)
        : manager_(std::move(manager)) {}

    std::optional<std::string> get_current_model() const override;
    std::expected<void, std::string> load_model(std::string_view model_id) override;
    std::expected<void, std::string> unload_model() override;
    std::optional<std::string> load_failure(std::string_view model_id) const override;

private:
    std::shared_ptr<stt::TranscriptionManager> manager_;
};

// Live recognition runs on unnamed detached threads: the partial worker in-process, the
// realtime session against the mlx-audio server, the offline recogniser's session and a Whisper
// row's utterances in-process.
class ManagerDictationTranscription final : public actions::dictation::DictationTranscription {
public:
    ManagerDictationTranscription(
        std::shared_ptr<stt::TranscriptionManager> manager,
        std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder,
        std::shared_ptr<stt::BuiltinWhisper> whisper = nullptr)
        : manager_(std::move(manager)),
          recorder_(std::move(recorder)),
          whisper_(std::move(whisper)) {}

    void initiate_model_load(const std::string& model_id) override;
    void stop_partial_session() override;
    std::uint64_t next_processing_run() override;
    std::uint64_t next_partial_generation() override;
    std::optional<models::EngineType> engine_type(const std::string& model_id) override;
    void start_partial_session(actions::dictation::LiveSessionStart start) override;
    bool start_realtime_session(actions::dictation::LiveSessionStart start) override;

private:
    stt::DictationFollower follower(actions::dictation::LiveSessionStart start) const;
    void start_offline_session(actions::dictation::LiveSessionStart start);
    void start_utterance_session(actions::dictation::LiveSessionStart start);

    std::shared_ptr<stt::TranscriptionManager> manager_;
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder_;
    std::shared_ptr<stt::BuiltinWhisper> whisper_;  // none: pocketsphinx hears the dictation
};

}  // namespace wim_dax::app
