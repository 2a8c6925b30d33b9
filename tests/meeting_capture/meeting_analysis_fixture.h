/*
 * Joins fakes and real parts into one set of services that a test and its analysis job use from
 * different threads. The test sets the host's answers and the transcriber's script, stores a
 * record with add_meeting and starts its job with services(). It then calls outcome, which waits
 * for the update events and for the manager to have no operation left before it reads the record
 * back. The fixture keeps shared pointers to the same objects, so a test can still change or
 * inspect them while a job runs.
 */
#pragma once

// Meeting analysis over a temporary home: the real manager, task runtime and files, a host
// whose answers the test sets, a recogniser that answers from a script, and the event recorder.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "meeting_capture/meeting_analysis_services.h"
#include "meeting_capture/meeting_dirs.h"
#include "meeting_capture/meeting_session_store.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/meeting_fixture.h"
#include "support/temp_home.h"

namespace wim_dax::test {

using namespace std::chrono_literals;

namespace mc = meeting_capture;

// The settings, model selection and engines are read under mutex, so a test that changes them
// during a job must hold it too. The two flags are atomic and need no lock.
class FakeAnalysisHost final : public mc::MeetingAnalysisHost {
public:
    settings::AppSettings get_settings() override;  // meeting_analysis_fixture.cpp
    history::SpeechAnalysisModels resolve_speech_analysis_models() override {
        std::lock_guard lock(mutex);
        return selection;
    }
    std::optional<models::EngineType> model_engine(std::string_view model_id) override {
        std::lock_guard lock(mutex);
        const auto found = engines.find(std::string(model_id));
        // A model id the test has not entered in engines gives nullopt.
        return found == engines.end() ? std::nullopt : std::optional(found->second);
    }
    bool has_transcription_manager() override { return transcription_manager; }
    bool is_dictation_recording() override { return recording.load(); }

    std::mutex mutex;
    settings::SettingsCopy settings_copy;
    // Refers into settings_copy, so it must stay declared after it: members are initialised in the
    // order of declaration.
    settings::AppSettings& settings = *settings_copy;
    history::SpeechAnalysisModels selection{"parakeet-ts", "pyannote", "no_emotion"};
    std::map<std::string, models::EngineType> engines;
    std::atomic<bool> transcription_manager{true};
    std::atomic<bool> recording{false};
};

struct IslandCall {
    std::string path;
    std::string asr;
    std::string diarization;
    std::string emotion;
    bool file_present = false;  // the island file existed while it was transcribed
};

using IslandAnswer = std::expected<history::TranscriptionFileResult, std::string>;

// Answers each call by its number (from 0); no script answers a plain text.
class ScriptedIslandTranscriber final : public history::FileTranscriber {
public:
    IslandAnswer run_file_transcription(const std::string& path, const std::string& asr,
                                        const std::string& diarization,
                                        const std::string& emotion) override {
        std::size_t index = 0;
        {
            // The call is numbered and recorded under one lock, so parallel calls get different
            // numbers. The lock ends before the script runs, which lets a script block or call
            // calls() without a deadlock.
            std::lock_guard lock(mutex_);
            index = calls_.size();
            calls_.push_back({path, asr, diarization, emotion, std::filesystem::exists(path)});
        }
        if (!answer) {
            return history::TranscriptionFileResult{.text = "words"};
        }
        return answer(index);
    }

    std::vector<IslandCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Read without the lock, so set it before a job can reach the transcriber.
    std::function<IslandAnswer(std::size_t)> answer;

private:
    mutable std::mutex mutex_;
    std::vector<IslandCall> calls_;
};

class MeetingAnalysisFixture : public testing::Test {
protected:
    // The members are built before this body runs, so manager exists here. The fixture itself
    // starts no recovery that would clear the flag.
    MeetingAnalysisFixture() { manager->recovering = false; }

    // Copies the pointers as they are now: a secret store put into secrets later does not reach
    // services made earlier.
    std::shared_ptr<const mc::MeetingAnalysisServices> services() const {
        return std::make_shared<const mc::MeetingAnalysisServices>(
            mc::MeetingAnalysisServices{.manager = manager,
                                        .events = events,
                                        .runtime = runtime,
                                        .host = host,
                                        .transcriber = transcriber,
                                        .secrets = secrets,
                                        .llm = nullptr,
                                        .dictation_poll = 20ms});
    }

    std::filesystem::path add_meeting(const mc::MeetingSession& session) {
        const auto dir = *mc::meetings_root_dir() / session.id;
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(mc::write_meeting_session(dir, session));
        return dir;
    }

    // The record once the job has announced its end, and the operation has been given back.
    mc::MeetingSession outcome(const std::filesystem::path& dir, std::size_t updates = 2) {
        EXPECT_TRUE(events->wait_for(mc::kMeetingUpdatedEvent, updates, 120s));
        // The event can arrive before the operation is removed, so this polls for up to 6000 times
        // 10 ms, about a minute.
        for (int i = 0; i < 6000 && running(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(running());
        auto session = mc::read_meeting_session(dir);
        EXPECT_TRUE(session) << session.error();
        return session.value_or(mc::MeetingSession{});
    }

    bool running() {
        std::lock_guard lock(manager->operations_mutex);
        // Looks at all operations of the manager, so with two jobs outcome waits for both.
        return !manager->operations.empty();
    }

    std::vector<std::string> states() const {
        std::vector<std::string> seen;
        for (const auto& payload : events->payloads(mc::kMeetingUpdatedEvent)) {
            seen.push_back(payload["state"]);
        }
        return seen;
    }

    // Declared first and so destroyed last, after this fixture's own pointers to the runtime and
    // manager are released.
    TempHome home;
    std::shared_ptr<mc::MeetingCaptureManager> manager =
        std::make_shared<mc::MeetingCaptureManager>();
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    std::shared_ptr<FakeAnalysisHost> host = std::make_shared<FakeAnalysisHost>();
    std::shared_ptr<ScriptedIslandTranscriber> transcriber =
        std::make_shared<ScriptedIslandTranscriber>();
    std::shared_ptr<secrets::SecretStore> secrets;
};

}  // namespace wim_dax::test
