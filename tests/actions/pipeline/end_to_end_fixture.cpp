/*
 * Runs a whole dictation inside a test: a press goes to the real coordinator, the recorder is
 * given a stored voice, and the stop starts the pipeline on the blocking pool. Key strokes pass a
 * forwarding synthesis that logs them with the clipboard's content, and finished runs pass a
 * counter. Each of the two has a mutex and a condition variable, so a test can wait on either. The
 * coordinator is created last, once the app's hooks are in place.
 */
#include "actions/pipeline/end_to_end_fixture.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "settings/field/paste_method.h"
#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using input_synthesis::Key;

// Forwards to the recording synthesis and logs each stroke with the clipboard of that moment.
class WitnessingSynthesis final : public input_synthesis::InputSynthesis {
public:
    WitnessingSynthesis(std::shared_ptr<input_synthesis::RecordingInputSynthesis> to,
                        std::shared_ptr<clipboard::Clipboard> clipboard,
                        std::shared_ptr<KeyWitness::Log> log)
        : to_(std::move(to)), clipboard_(std::move(clipboard)), log_(std::move(log)) {}

    std::expected<void, std::string> press(Key key) override {
        // The argument to_->press(key) is evaluated before the body of seen() runs, so the
        // clipboard is read after the stroke has been forwarded; release, click and type_text work
        // the same way.
        return seen("press " + input_synthesis::key_name(key), to_->press(key));
    }
    std::expected<void, std::string> release(Key key) override {
        return seen("release " + input_synthesis::key_name(key), to_->release(key));
    }
    std::expected<void, std::string> click(Key key) override {
        return seen("click " + input_synthesis::key_name(key), to_->click(key));
    }
    std::expected<void, std::string> type_text(std::string_view text) override {
        return seen("type " + std::string(text), to_->type_text(text));
    }
    std::optional<input_synthesis::PointerPosition> pointer_position() override {
        return to_->pointer_position();
    }

private:
    std::expected<void, std::string> seen(std::string step, std::expected<void, std::string> sent) {
        // Read before the mutex is taken, so waiting tests are not held up by the clipboard.
        auto text = clipboard_->read_text();
        {
            std::lock_guard lock(log_->mutex);
            // A failed stroke is logged like a sent one, and a failed clipboard read is stored as
            // nullopt.
            log_->strokes.push_back({std::move(step), text ? *text : std::nullopt, Clock::now()});
        }
        log_->changed.notify_all();
        return sent;
    }

    std::shared_ptr<input_synthesis::RecordingInputSynthesis> to_;
    std::shared_ptr<clipboard::Clipboard> clipboard_;
    std::shared_ptr<KeyWitness::Log> log_;
};

// The real manager loads the model at the press and numbers the runs, so that its cancelled
// mark applies to them; live sessions go to the recording stand-in, as the fake recorder
// streams nothing.
class ManagerRuns final : public dictation::DictationTranscription {
public:
    ManagerRuns(std::shared_ptr<stt::TranscriptionManager> manager,
                std::shared_ptr<dictation::DictationTranscription> live)
        : manager_(std::move(manager)), live_(std::move(live)) {}

    void initiate_model_load(const std::string& model_id) override {
        manager_->initiate_model_load(model_id);
    }
    void stop_partial_session() override { manager_->stop_partial_session(); }
    std::uint64_t next_processing_run() override {
        // fetch_add returns the value before the increment: a counter at 4 becomes 5, and 5 is the
        // run's number.
        return manager_->state().processing_run_counter.fetch_add(1) + 1;
    }
    std::uint64_t next_partial_generation() override { return live_->next_partial_generation(); }
    std::optional<models::EngineType> engine_type(const std::string& model_id) override {
        return live_->engine_type(model_id);
    }
    void start_partial_session(dictation::LiveSessionStart start) override {
        live_->start_partial_session(std::move(start));
    }
    bool start_realtime_session(dictation::LiveSessionStart start) override {
        return live_->start_realtime_session(std::move(start));
    }

private:
    std::shared_ptr<stt::TranscriptionManager> manager_;
    std::shared_ptr<dictation::DictationTranscription> live_;
};

}  // namespace

std::vector<float> read_pcm16(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    std::int16_t value = 0;
    // A file that did not open fails the first read and a lone last byte fails the final one, so
    // neither yields a sample. Division by 32768 maps -32768 to -1.0 and 16384 to 0.5.
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        samples.push_back(static_cast<float>(value) / 32768.0f);
    return samples;
}

KeyWitness::KeyWitness(text_output::test::HeadlessOutput& out) {
    // The factory copies the shared pointers and not out or this, so it may outlive the witness.
    // Each call makes a new wrapper that writes to the same log.
    out.services.input = std::make_shared<input_synthesis::InputSynthesisState>(
        [keys = out.keys, clipboard = out.clipboard, log = log_]()
            -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
            return std::make_unique<WitnessingSynthesis>(keys, clipboard, log);
        });
}

std::vector<KeyWitness::Stroke> KeyWitness::strokes() const {
    std::lock_guard lock(log_->mutex);
    return log_->strokes;
}

std::optional<KeyWitness::Stroke> KeyWitness::wait_for(std::string_view prefix, std::size_t skip,
                                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(log_->mutex);
    std::optional<Stroke> found;
    // The condition is checked before any waiting, so a stroke already logged is found at once;
    // after a timeout found stays empty. Each wake-up counts from the start of the log: with
    // prefix "press" and skip 1, the strokes press a, release a, press b yield press b.
    log_->changed.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const Stroke& stroke : log_->strokes) {
            if (stroke.step.starts_with(prefix) && seen++ == skip) {
                found = stroke;
                return true;
            }
        }
        return false;
    });
    return found;
}

void CompletionCounter::notify_processing_finished() {
    // Passed on before it is counted, so whoever sees the new count knows that the coordinator has
    // been told.
    coordinator_->notify_processing_finished();
    {
        std::lock_guard lock(mutex_);
        ++finished_;
    }
    changed_.notify_all();
}

int CompletionCounter::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool CompletionCounter::wait_finished(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The count runs from the creation of the object, not from this call, so runs that ended
    // earlier are included.
    return changed_.wait_for(lock, timeout, [&] { return finished_ >= count; });
}

EndToEndHarness::EndToEndHarness() {
    h.stt.lookup->put({.id = "apple-speech",
                       .name = "System Speech",
                       .engine_type = models::EngineType::AppleSpeech});
    h.change([](settings::AppSettings& s) {
        settings::field::selected_model(s) = "apple-speech";
        settings::field::selected_language(s) = "en-US";
        settings::field::paste_method(s) = settings::PasteMethod::CtrlV;
    });
    EXPECT_FALSE(recording.empty()) << kGoForwardRecording << " could not be read";
    // Captures this, as the pipeline hook below does, so the harness must stay at its address.
    h.d.recorder->on_start = [this] { h.d.recorder->set_recorded(recording); };
    h.d.app->transcription = std::make_shared<ManagerRuns>(h.manager, h.d.transcription);
    // As the application's set-up does: the stop hands the run to the blocking pool with the
    // services of that moment and a completion for the coordinator.
    h.d.app->run_dictation_pipeline = [this](dictation::PipelineRequest request) {
        // Held by a shared_ptr because the task's lambda is not mutable: a run captured by value
        // would be const there and could not be moved from. The completion gets the counter
        // through input, which is read when a dictation stops; it is still null while this hook is
        // being set.
        auto run = std::make_shared<PipelineRun>(
            PipelineRun{.binding_id = std::move(request.binding_id),
                        .mode = std::move(request.mode),
                        .mode_label = std::move(request.mode_label),
                        .stopped_at = request.stop_started,
                        .run_id = request.run_id,
                        .completion = actions::ProcessingCompletion(input)});
        const bool spawned = h.runtime->spawn_blocking(
            [services = h.services(), run] { run_dictation_pipeline(services, std::move(*run)); });
        EXPECT_TRUE(spawned);
    };
    auto coordinator = coordinator::ChannelTranscriptionCoordinator::create({.app = h.d.app});
    EXPECT_TRUE(coordinator) << coordinator.error();
    input = std::make_shared<CompletionCounter>(std::move(*coordinator));
}

void EndToEndHarness::use_whisper_model(const std::filesystem::path& model_file) {
    std::filesystem::create_directories(h.stt.lookup->models_dir());
    // The name must match the filename registered below. Without overwrite_existing, a tiny.bin
    // already in the folder would make copy_file throw.
    std::filesystem::copy_file(model_file, h.stt.lookup->models_dir() / "tiny.bin",
                               std::filesystem::copy_options::overwrite_existing);
    h.stt.lookup->put({.id = "tiny",
                       .name = "Tiny",
                       .filename = "tiny.bin",
                       .is_downloaded = true,
                       .engine_type = models::EngineType::Whisper});
    h.change([](settings::AppSettings& s) {
        settings::field::selected_model(s) = "tiny";
        settings::field::selected_language(s) = "en";
    });
}

void EndToEndHarness::press() {
    // Measured from press to press: the first one does not wait, and a moment already past makes
    // sleep_until return at once.
    if (last_press_)
        std::this_thread::sleep_until(*last_press_ + 2 * coordinator::kDebounceInterval);
    last_press_ = Clock::now();
    input->send_input("transcribe", kShortcut, true, true);
}

bool EndToEndHarness::wait_recording_started(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // Compares with the total in the log, not with the starts since this call, and looks once even
    // when the timeout is zero.
    while (h.d.log->count("try_start_recording") < count) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::optional<Clock::time_point> EndToEndHarness::push_to_talk(int nth) {
    using namespace std::chrono_literals;
    press();
    // nth has to grow by one with each dictation, as both waits compare with totals: a second call
    // with 1 would be satisfied by the first run. The release waits for the recording so that
    // there is one to stop.
    if (!wait_recording_started(static_cast<std::size_t>(nth), 5s))
        return std::nullopt;
    // Taken before the release is sent, so a delay measured from it covers the whole path.
    const auto released = Clock::now();
    release();
    if (!input->wait_finished(nth, 30s))
        return std::nullopt;
    h.d.settle();
    return released;
}

}  // namespace wim_dax::actions::pipeline::test
