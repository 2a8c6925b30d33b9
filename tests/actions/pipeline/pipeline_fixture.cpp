/*
 * Builds the world a dictation run needs and drives one run through it from start to finish. The
 * constructor sets up settings, manager and history once, and each run then gathers its services
 * afresh, so fields a test changes between construction and run take effect. A test first scripts
 * the engine and records samples, then runs. The pipeline works on the calling thread and posts
 * its paste step to the headless main thread, which is settled before run returns. Results are
 * read afterwards from the recorded keys, events and window calls, and from the database file
 * itself.
 */
#include "actions/pipeline/pipeline_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "actions/llm_providers.h"
#include "platform/sqlite/sqlite.h"
#include "settings/field/paste_delay_ms.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/selected_model.h"
#include "stt/in_process/engine_loader.h"

namespace wim_dax::actions::pipeline::test {
namespace {

// Keeps NULL apart from an empty string, so tests can tell a column that was never filled from one
// filled with no text.
std::optional<std::string> text_at(const sqlite::Statement& row, int column) {
    if (row.column_type(column) == sqlite::StorageClass::Null)
        return std::nullopt;
    return row.column_text(column);
}

// The same distinction for numbers: a NULL duration must not read as 0.
std::optional<std::int64_t> integer_at(const sqlite::Statement& row, int column) {
    if (row.column_type(column) == sqlite::StorageClass::Null)
        return std::nullopt;
    return row.column_int64(column);
}

}  // namespace

PipelineHarness::PipelineHarness(Engines engines, const std::optional<std::string>& stored)
    : d(stored) {
    // The scripted Whisper model of the manager harness is the dictation model.
    d.change([&](settings::AppSettings& s) {
        settings::field::selected_model(s) = "whisper-small";
        settings::field::paste_method(s) = settings::PasteMethod::Direct;
        settings::field::paste_delay_ms(s) = 0;
        // Refinement is switched off only for fresh settings. With a stored file the choice in it
        // stands, while the model and paste settings above are overwritten in both cases.
        if (!stored)
            settings::field::post_process_enabled(s) = false;
    });
    auto options = stt.options();
    options.get_settings = d.settings_reader();
    // Scripted engines keep the loader, speech bridge and clock of the manager harness. Real
    // engines need the system clock too, as their work takes real time.
    if (engines == Engines::Real) {
        options.engine_loader = stt::in_process::engine_loader();
        options.apple_speech = nullptr;
        options.clock = stt::system_manager_clock();
    }
    auto created = stt::TranscriptionManager::create(options);
    EXPECT_TRUE(created) << created.error();
    manager = std::make_shared<stt::TranscriptionManager>(std::move(*created));
    auto made =
        history::HistoryManager::create({.settings = d.app->settings, .events = d.events.get()});
    EXPECT_TRUE(made) << made.error();
    history = std::make_shared<history::HistoryManager>(std::move(*made));
    d.windows->set_labels({"main", std::string(dictation::kOverlayLabel)});
    d.front_app->set(
        dictation::ActiveAppContext{.bundle_id = "org.example.editor", .localized_name = "Editor"},
        4242);
}

// Members are destroyed in reverse order, so the main thread inside d outlives the manager and the
// history. Settling first lets posted work finish while those still exist.
PipelineHarness::~PipelineHarness() {
    d.settle();
}

// The parts are shared with the harness, so a test can inspect them after the run. Plain values
// such as preview_limit and capture are copied here and must be set before run. The checkpoint
// callback holds this, so the harness must outlive the services.
PipelineServices PipelineHarness::services() {
    // A copy, so that the front application set on the dictation harness replaces the one in out
    // without changing out itself.
    auto output = out.services;
    output.front_app = d.front_app;
    PipelineServices services{
        .app = *d.app,
        .transcription = manager,
        .context = context,
        .previews = previews,
        .llm = std::make_shared<ProviderLlmClient>(),
        .platform_llm = std::make_shared<BridgePlatformLanguageModel>(),
        .secrets = secrets,
        .translate = [translation = translation](const std::optional<std::string>&,
                                                 const std::string& text,
                                                 const settings::AppSettings&)
            -> std::expected<text_rules::TranslationOutcome, std::string> {
            // Counted before the answer is chosen, so a scripted failure counts as a call as well.
            ++translation->calls;
            if (translation->answer)
                return *translation->answer;
            // Leaves translated_text unset, which marks the text as passed through and not
            // translated.
            return text_rules::TranslationOutcome{.source_text = text, .text = text};
        },
        .capture = capture.value_or(
            selection::CaptureServices{.clipboard = out.clipboard, .input = out.services.input}),
        .accessibility = accessibility,
        .output = output,
        .history = std::make_shared<text_output::ManagerHistorySave>(
            history, d.events, snapshots, [](std::function<void()> task) { task(); }),
        .correction_monitor = corrections,
        .last_output = last_output,
        .spawn_blocking =
            [runtime = runtime](std::function<void()> task) {
                // The result tells the pipeline whether the task was taken on, so it has to be
                // passed back.
                return runtime->spawn_blocking(std::move(task));
            },
        .preview_limit = preview_limit,
        .at_checkpoint =
            [this](std::string_view label) {
                // Recorded before the comparison, so the checkpoint that triggers the cancellation
                // is in the list too. An unset cancel_at equals no label.
                checkpoints.emplace_back(label);
                if (cancel_at == label)
                    manager->cancel_processing_runs();
            },
    };
    // Comes last so that the edit sees the finished set and can wrap or replace any service in it.
    if (edit_services)
        edit_services(services);
    return services;
}

void PipelineHarness::record(std::vector<float> samples, const std::string& binding) {
    d.recorder->set_recorded(std::move(samples));
    ASSERT_TRUE(d.recorder->try_start_recording(binding));
}

void PipelineHarness::run(dictation::DictationMode mode, const std::string& binding) {
    // fetch_add returns the old value, so adding 1 gives the number the counter now holds: a
    // counter at 0 yields run 1.
    const auto run_id = manager->state().processing_run_counter.fetch_add(1) + 1;
    // Read before mode is moved into the request below.
    const std::string label(dictation::mode_label(mode));
    std::promise<void> held;
    // Posted before the pipeline starts, so the paste step queues up behind this waiting task. The
    // shared future keeps the closure copyable.
    if (before_main_thread)
        (void)d.main_thread->post([released = held.get_future().share()] { released.wait(); });
    run_dictation_pipeline(services(), {.binding_id = binding,
                                        .mode = std::move(mode),
                                        .mode_label = label,
                                        .stopped_at = std::chrono::steady_clock::now(),
                                        .run_id = run_id,
                                        .completion = actions::ProcessingCompletion(coordinator)});
    if (before_main_thread) {
        before_main_thread();
        // The main thread must be released before settle, which would otherwise wait for a task
        // that cannot end.
        held.set_value();
    }
    d.settle();
}

// 16000 samples are stored as 1000 ms, just long enough to escape the padding of short recordings.
void PipelineHarness::dictate(dictation::DictationMode mode) {
    record(std::vector<float>(16000, 0.05f));
    run(std::move(mode));
}

std::vector<HistoryRow> PipelineHarness::rows() const {
    std::vector<HistoryRow> rows;
    // Opens its own connection to the database file, so the rows are what the history really wrote
    // and not a state held by the manager.
    auto connection = sqlite::Connection::open(history->db_path());
    EXPECT_TRUE(connection) << connection.error().message;
    auto row = connection->prepare(
        "SELECT id, file_name, transcription_text, post_processed_text, post_process_prompt, "
        "pasted_text, dictionary_hits, translated_text, translation_route, duration_ms, "
        "field_snapshot_status, screen_context_metadata FROM transcription_history ORDER BY id");
    EXPECT_TRUE(row) << row.error().message;
    // A failed prepare skips the loop, and an error while stepping ends it just as the last row
    // does.
    while (row && row->step().value_or(false)) {
        // The column numbers follow the order of the SELECT list, so a column added there in the
        // middle shifts all those after it.
        HistoryRow r{.id = row->column_int64(0),
                     .file_name = row->column_text(1),
                     .transcription_text = row->column_text(2),
                     .post_processed_text = text_at(*row, 3),
                     .post_process_prompt = text_at(*row, 4),
                     .pasted_text = text_at(*row, 5),
                     .dictionary_hits = text_at(*row, 6),
                     .translated_text = text_at(*row, 7),
                     .translation_route = text_at(*row, 8),
                     .duration_ms = integer_at(*row, 9),
                     .field_snapshot_status = text_at(*row, 10)};
        // A NULL column leaves the field without a value, which is not the same as a parsed JSON
        // null.
        if (auto metadata = text_at(*row, 11))
            r.screen_context_metadata = nlohmann::json::parse(*metadata);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<std::string> PipelineHarness::keys() const {
    return out.keys->steps();
}

bool PipelineHarness::events_include(std::string_view event) const {
    return d.events->count(event) > 0;
}

// True once a single matching call exists. It does not tell how often or when the overlay was
// hidden, and a hide sent to another window does not count.
bool PipelineHarness::overlay_hidden() const {
    return std::ranges::any_of(d.windows->calls("emit"), [](const dictation::WindowCall& call) {
        return call.label == dictation::kOverlayLabel && call.event == "hide-overlay";
    });
}

std::vector<nlohmann::json> PipelineHarness::payloads(std::string_view event) const {
    return d.events->payloads(event);
}

}  // namespace wim_dax::actions::pipeline::test
