/*
 * Assembles the services a file transcription needs, so that a test can script the answers, run
 * one file and look at the outcome. A test first sets what the engines and the analysis will say,
 * then calls `transcribe`, which hands the services and the correction store to
 * `run_file_transcription`. The services share their objects with the fixture's own members, so a
 * test can still reach the settings or the recorded calls, or put another implementation in place
 * before the run. A model with timestamps needs `offer_timestamp_model` before `transcribe`,
 * because that call also supplies the history manager.
 */
#pragma once

// A file transcription over real pieces where they can run here: a settings file and a
// correction store in a temporary home, the transcription managers over scripted engines, and a
// speech-analysis stand-in that answers what a test scripts and records its calls.

#include <deque>
#include <memory>
#include <mutex>

#include "correction_tracker/correction_store.h"
#include "file_transcription/file_transcription.h"
#include "history/speaker_analysis.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"

namespace wim_dax::file_transcription::testing {

// Keeps the number of samples and not the audio, since the span passed to `run` need not outlive
// the call.
struct AnalysisCall {
    std::size_t samples = 0;
    std::string asr, diarization, emotion;
};

// The speech-analysis catalogue: the built-in ids and one installed model with timestamps.
class TimestampCatalog final : public history::SpeechAnalysisCatalog {
public:
    explicit TimestampCatalog(std::string id) : id_(std::move(id)) {}
    std::optional<history::SpeechAnalysisModelDescriptor> find_speech_analysis_model(
        std::string_view id) const override {
        // Ids other than the offered one fall through to the built-in catalogue, so ids such as
        // those for no labels keep their usual meaning.
        if (id != id_) {
            return history::BuiltInSpeechAnalysisCatalog().find_speech_analysis_model(id);
        }
        // Claims an installed, ready model with no files behind it. Timestamps are the one
        // capability set here; the others keep their defaults.
        return history::SpeechAnalysisModelDescriptor{
            .id = id_,
            .installed = true,
            .task = history::SpeechAnalysisTask::Asr,
            .readiness = history::SpeechAnalysisReadiness::Ready,
            .capabilities = {.timestamps = true}};
    }
    std::optional<history::SpeechAnalysisModelDescriptor> resolve_speech_analysis_model_paths(
        const history::SpeechAnalysisModelDescriptor& descriptor) const override {
        // Nothing is looked up on disk, so resolving paths succeeds for whatever descriptor is
        // passed.
        return descriptor;
    }

private:
    std::string id_;
};

class ScriptedAnalysis : public SpeechAnalysis {
public:
    // Taken one per call, in order; the last one stays.
    std::deque<std::expected<SpeechAnalysisAnswer, std::string>> answers{SpeechAnalysisAnswer{}};

    std::expected<SpeechAnalysisAnswer, std::string> run(std::span<const float> samples,
                                                         const std::string& asr,
                                                         const std::string& diarization,
                                                         const std::string& emotion) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({samples.size(), asr, diarization, emotion});
        auto answer = answers.front();
        // With answers A and B, three calls get A, B and B.
        if (answers.size() > 1) {
            answers.pop_front();
        }
        return answer;
    }
    std::vector<AnalysisCall> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<AnalysisCall> calls_;
};

struct TranscriptionFixture {
    // The default member initializers have already built the harnesses, the runtime and the
    // analysis, so this body can wire them together. `history` is left at its default here.
    TranscriptionFixture() {
        settings = std::make_shared<settings::SettingsService>(settings::SettingsServiceOptions{
            .store_path = [dir = files_engine.home.config_dir()]()
                -> std::expected<std::filesystem::path, std::string> {
                std::filesystem::create_directories(dir);
                return dir / "settings_store.json";
            }});
        settings->update_settings(
            [](auto& s) { settings::field::selected_model(s) = "whisper-small"; });
        store = *correction_tracker::CorrectionStore::open(files_engine.home.data_dir());
        // The harness has settings of its own, so the model is chosen here as well as in the
        // shared settings.
        settings::field::selected_model(main_engine.settings) = "whisper-small";
        services = {.settings = settings,
                    .main = std::make_shared<stt::TranscriptionManager>(main_engine.manager()),
                    .files = std::make_shared<stt::TranscriptionManager>(files_engine.manager()),
                    .runtime = runtime,
                    .speech_analysis = analysis};
    }

    FileTranscriptionResult transcribe(const std::filesystem::path& path,
                                       std::string asr = "current_dictation_engine",
                                       std::string diarization = "no_speaker_labels",
                                       std::string emotion = "no_emotion") {
        return run_file_transcription(services, *store, path.string(), asr, diarization, emotion);
    }

    // The settings' file-transcription model is `id`, an installed model with timestamps.
    void offer_timestamp_model(const std::string& id) {
        // The history manager gets plain pointers to the catalogue and the settings, so both are
        // held as members that outlive `services`.
        catalog = std::make_shared<TimestampCatalog>(id);
        settings->update_settings(
            [&](auto& s) { settings::field::file_transcription_asr_model_id(s) = id; });
        auto manager = history::HistoryManager::create(
            {.settings = settings.get(), .analysis_catalog = catalog.get()});
        services.history = std::make_shared<history::HistoryManager>(std::move(*manager));
    }

    // The scripted engines of the file instance answer this.
    void engine_says(std::string text,
                     std::optional<std::vector<stt::engines::TranscriptionSegment>> segments = {}) {
        // Leaving `segments` out passes no timing at all, which is not the same as an empty list.
        files_engine.loader->engines->set({.text = std::move(text), .segments = segments});
    }

    // Declared first and therefore destroyed last, after `services` has let go of the managers
    // made from the two harnesses.
    stt::testing::ManagerHarness files_engine;
    stt::testing::ManagerHarness main_engine;
    std::shared_ptr<settings::SettingsService> settings;
    std::shared_ptr<correction_tracker::CorrectionStore> store;
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    std::shared_ptr<ScriptedAnalysis> analysis = std::make_shared<ScriptedAnalysis>();
    std::shared_ptr<TimestampCatalog> catalog;
    FileTranscriptionServices services;
};

}  // namespace wim_dax::file_transcription::testing
