/*
 * Lets a test stop a job in the middle of a transcriber call: the calling thread records its
 * arguments, signals and blocks, while the test thread waits for the signal, does its checks and
 * releases it. The order is hold, start the job, wait_for_call, release. The catalogue is a plain
 * map, pre-filled with model ids the tests select or fall back to.
 */
#pragma once

// A file transcriber that answers from a script and can be held mid-call, and a catalogue of
// speech-analysis models the test fills in.

#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "history/speech_analysis_services.h"

namespace wim_dax::history::test_support {

using TranscriptionResult = std::expected<TranscriptionFileResult, std::string>;

// Answers from a script, one per call, and remembers the models it was asked for.
class ScriptedTranscriber final : public FileTranscriber {
public:
    TranscriptionResult run_file_transcription(const std::string& path, const std::string& asr,
                                               const std::string& diarization,
                                               const std::string& emotion) override {
        std::unique_lock lock(mutex_);
        // Recorded and signalled before the wait below; the other way round, wait_for_call would
        // never wake while the transcriber is held.
        calls.push_back({path, asr, diarization, emotion});
        called_.notify_all();
        // Waiting gives up the mutex, which lets wait_for_call and release take it. When nothing
        // is held this passes straight through.
        released_.wait(lock, [this] { return !hold_; });
        // A call beyond the script fails like an ordinary transcriber error instead of hanging the
        // test.
        if (answers.empty()) {
            return std::unexpected("no scripted answer");
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void hold() { hold_ = true; }
    void release() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        released_.notify_all();
    }
    void wait_for_call() {
        std::unique_lock lock(mutex_);
        // Looks at the whole call log, so it returns at once if an earlier call was recorded.
        called_.wait(lock, [this] { return !calls.empty(); });
    }

    std::deque<TranscriptionResult> answers;
    std::vector<std::array<std::string, 4>> calls;

private:
    std::mutex mutex_;
    std::condition_variable called_;
    std::condition_variable released_;
    bool hold_ = false;
};

class FakeCatalog final : public SpeechAnalysisCatalog {
public:
    FakeCatalog() {
        for (const auto& id : {"current_dictation_engine", "no_speaker_labels", "no_emotion"}) {
            models[id] = {.id = id};
        }
        models["pyannote"] = {.id = "pyannote", .task = SpeechAnalysisTask::Diarization};
        models["parakeet-ts"] = {.id = "parakeet-ts",
                                 .installed = true,
                                 .task = SpeechAnalysisTask::Asr,
                                 .readiness = SpeechAnalysisReadiness::Ready,
                                 .capabilities = {.timestamps = true}};
        models["whisper-plain"] = {.id = "whisper-plain", .task = SpeechAnalysisTask::Asr};
    }
    std::optional<SpeechAnalysisModelDescriptor> find_speech_analysis_model(
        std::string_view id) const override {
        const auto found = models.find(std::string(id));
        if (found == models.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::optional<SpeechAnalysisModelDescriptor> resolve_speech_analysis_model_paths(
        const SpeechAnalysisModelDescriptor& descriptor) const override {
        // Hands the descriptor back unchanged, so path resolution cannot be what fails a test.
        return descriptor;
    }
    std::map<std::string, SpeechAnalysisModelDescriptor> models;
};

}  // namespace wim_dax::history::test_support
