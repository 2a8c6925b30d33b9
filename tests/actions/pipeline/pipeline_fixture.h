#pragma once

// One dictation run on real parts: settings in a temporary home, a transcription manager over
// scripted engines, a history database in the temporary data folder, the process's own
// clipboard with recorded key strokes, the headless main thread, windows and tray, and a task
// runtime for the blocking workers. The history save runs in place, so a run's row is there
// once the main thread has settled.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "actions/dictation/dictation_fixture.h"
#include "actions/pipeline/dictation_pipeline.h"
#include "actions/text_output/text_output_fixture.h"
#include "history/history_manager.h"
#include "platform/accessibility/accessibility.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/tasks/task_runtime.h"
#include "screen_context/context_capture_manager.h"
#include "stt/manager_harness.h"

namespace wim_dax::actions::pipeline::test {

using text_output::test::CountingCoordinator;

// Answers every translation with what the test scripts (none: nothing to translate, the text
// comes back as it is); counts the calls.
struct ScriptedTranslation {
    std::optional<std::expected<text_rules::TranslationOutcome, std::string>> answer;
    std::atomic<int> calls{0};
};

class RecordingLastOutput final : public LastOutputMemory {
public:
    void remember_last_output(std::string text, std::optional<std::string>) override {
        std::lock_guard lock(mutex);
        remembered.push_back(std::move(text));
    }
    std::mutex mutex;
    std::vector<std::string> remembered;
};

class RecordingCorrectionMonitor final : public text_output::CorrectionMonitor {
public:
    void start_monitoring(text_output::CorrectionMonitoringRequest request) override {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }
    std::mutex mutex;
    std::vector<text_output::CorrectionMonitoringRequest> requests;
};

class RecordingFieldSnapshot final : public text_output::FieldSnapshot {
public:
    void start_field_snapshot(std::int64_t entry_id, std::optional<std::string> bundle) override {
        std::lock_guard lock(mutex);
        started.emplace_back(entry_id, std::move(bundle));
    }
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> started;
};

// One row of `transcription_history`, the columns the pipeline fills.
struct HistoryRow {
    std::int64_t id = 0;
    std::string file_name;
    std::string transcription_text;
    std::optional<std::string> post_processed_text;
    std::optional<std::string> post_process_prompt;
    std::optional<std::string> pasted_text;
    std::optional<std::string> dictionary_hits;
    std::optional<std::string> translated_text;
    std::optional<std::string> translation_route;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> field_snapshot_status;
    std::optional<nlohmann::json> screen_context_metadata;
};

// Which engines the transcription manager loads: the scripted ones of the manager harness, or
// the engine package's and the system speech bridge, as the application does.
enum class Engines { Scripted, Real };

class PipelineHarness {
public:
    // `stored`: the settings file an earlier run left, whose refinement choice is kept.
    explicit PipelineHarness(Engines engines = Engines::Scripted,
                             const std::optional<std::string>& stored = std::nullopt);
    ~PipelineHarness();

    void change(const std::function<void(settings::AppSettings&)>& edit) { d.change(edit); }

    // What the scripted engine answers next.
    void script(stt::testing::Script script) { stt.loader->engines->set(std::move(script)); }
    void say(std::string text) { script({.text = std::move(text)}); }

    // The services of one run, as the application gathers them.
    PipelineServices services();

    // A recording of `binding` is running and will hold `samples` when stopped.
    void record(std::vector<float> samples, const std::string& binding = "transcribe");

    // Stops the recording and runs the whole pipeline on this thread, then lets the main
    // thread run the paste step.
    void run(dictation::DictationMode mode = dictation::Dictate{},
             const std::string& binding = "transcribe");
    // `record` of one second of quiet samples, then `run`.
    void dictate(dictation::DictationMode mode = dictation::Dictate{});

    // The rows of the history database, oldest first.
    std::vector<HistoryRow> rows() const;
    // The key strokes sent, as the recording input synthesis names them.
    std::vector<std::string> keys() const;
    bool events_include(std::string_view event) const;
    // Whether "hide-overlay" was sent to the recording overlay.
    bool overlay_hidden() const;
    std::vector<nlohmann::json> payloads(std::string_view event) const;

    dictation::test::DictationHarness d;
    stt::testing::ManagerHarness stt;
    std::shared_ptr<stt::TranscriptionManager> manager;
    std::shared_ptr<history::HistoryManager> history;
    text_output::test::HeadlessOutput out;
    std::shared_ptr<post_processing::PreviewManager> previews =
        std::make_shared<post_processing::PreviewManager>();
    std::shared_ptr<secrets::MemorySecretStore> secrets =
        std::make_shared<secrets::MemorySecretStore>();
    std::shared_ptr<ScriptedTranslation> translation = std::make_shared<ScriptedTranslation>();
    std::shared_ptr<RecordingLastOutput> last_output = std::make_shared<RecordingLastOutput>();
    std::shared_ptr<RecordingCorrectionMonitor> corrections =
        std::make_shared<RecordingCorrectionMonitor>();
    std::shared_ptr<RecordingFieldSnapshot> snapshots = std::make_shared<RecordingFieldSnapshot>();
    std::shared_ptr<CountingCoordinator> coordinator = std::make_shared<CountingCoordinator>();
    std::shared_ptr<tasks::TaskRuntime> runtime = std::make_shared<tasks::TaskRuntime>();
    std::chrono::milliseconds preview_limit = post_processing::kPreviewTimeLimit;
    // Parts a test adds: none means no screen-context manager, no accessibility, and a
    // simulated copy through the output's own clipboard and keys.
    std::shared_ptr<screen_context::ContextCaptureManager> context;
    std::shared_ptr<accessibility::Accessibility> accessibility;
    std::optional<selection::CaptureServices> capture;
    // Raises the cancelled mark when this checkpoint is reached.
    std::optional<std::string> cancel_at;
    // Changes the services of every run before it starts (a wrapped layer, say).
    std::function<void(PipelineServices&)> edit_services;
    // Runs once the pipeline has returned, while the main thread is held back from what it
    // posted (the paste step).
    std::function<void()> before_main_thread;
    // Every checkpoint reached, in order.
    std::vector<std::string> checkpoints;
};

}  // namespace wim_dax::actions::pipeline::test
