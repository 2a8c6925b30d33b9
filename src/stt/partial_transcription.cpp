/*
 * Runs the preview worker: it checks that the wanted model is loaded, then sleeps, snapshots the
 * recording and decodes it, until it is told to end. Each pass takes the engine out of the
 * manager's slot, runs it without holding the slot, and puts it back through
 * restore_engine_after_partial. The transcription lock is taken before the load lock, and both are
 * held while the engine is out. A stop flag, a changed session number, a shutdown or an active
 * final transcription ends the worker.
 */
#include "stt/partial_transcription.h"

#include <exception>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::stt {
namespace {

// The longest the worker waits for a model that is still loading when it starts.
constexpr auto kModelWaitLimit = std::chrono::seconds(120);

// The text of an engine fault.
std::string fault_text(const std::exception_ptr& fault) {
    // Rethrowing is the way to get at the type of a stored exception; one not derived from
    // std::exception carries no readable text.
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown panic";
    }
}

// The state of one worker's run: the last text shown and the recording length last dealt with
// carry over from pass to pass. It refers to the worker, which must outlive it.
class Pass {
public:
    explicit Pass(const PartialWorker& worker) : worker_(worker), state_(worker.manager.state()) {}

    void run() {
        if (*worker_.stop || !engine_ready()) {
            return;
        }
        while (!state_.shutdown_notice && !session_changed()) {
            // Sleeping comes first, so the first pass runs one interval after the start. The
            // conditions are checked again afterwards because they may have changed during the
            // sleep.
            state_.options.clock->sleep_for(worker_.params.interval);
            if (*worker_.stop || state_.shutdown_notice || state_.final_transcription_active ||
                session_changed()) {
                return;
            }
            if (!run_pass()) {
                return;
            }
        }
    }

private:
    bool session_changed() const { return state_.partial_generation != worker_.session_number; }

    bool engine_ready() {
        const auto& manager = worker_.manager;
        bool loading = false;
        {
            // The flag is copied and its mutex released before the wait below, so that the loader
            // can change it meanwhile.
            std::lock_guard lock(state_.background_loading_mutex);
            loading = state_.background_loading;
        }
        if (loading) {
            log::debug(kTranscriptionLog,
                       "Partial transcription waiting for model {} to finish loading...",
                       worker_.model_id);
            if (!manager.wait_for_background_load(state_.options.clock->now() + kModelWaitLimit)) {
                log::warn(kTranscriptionLog,
                          "Timed out waiting for the transcription model to finish loading "
                          "inside partial provider.");
                return false;
            }
        }
        // The slot's lock is held for this check only; run_pass looks at the slot again before it
        // uses the engine.
        if (!manager.lock_engine()->has_value()) {
            log::debug(kTranscriptionLog,
                       "Skipping partial transcription for binding {}: model {} is not loaded "
                       "after waiting",
                       worker_.binding_id, worker_.model_id);
            return false;
        }
        const auto loaded = manager.get_current_model();
        if (loaded != worker_.model_id) {
            log::debug(kTranscriptionLog,
                       "Skipping partial transcription for binding {} because loaded model {} "
                       "does not match selected model {}",
                       worker_.binding_id, loaded.value_or("none"), worker_.model_id);
            return false;
        }
        return true;
    }

    // One pass; false ends the worker.
    bool run_pass() {
        const auto snapshot = worker_.recorder->snapshot_recording(worker_.params.window);
        if (!snapshot) {
            return false;
        }
        const std::uint64_t total = snapshot->second;
        // A total below the last one counts as nothing new instead of wrapping round. With
        // min_new_samples at 8000 and last_total_ at 16000, a total of 20000 is skipped;
        // last_total_ stays, so a total of 24000 then gives 8000 and is decoded.
        const std::uint64_t fresh = total > last_total_ ? total - last_total_ : 0;
        if (total < worker_.params.min_samples || fresh < worker_.params.min_new_samples) {
            return true;
        }
        const auto settings = worker_.manager.settings_copy();
        // The preview does not wait for another transcription: if the lock is taken, this audio
        // counts as dealt with and the next pass waits for new samples.
        std::unique_lock transcription(state_.transcription_lock, std::try_to_lock);
        if (!transcription.owns_lock()) {
            last_total_ = total;
            return true;
        }
        std::unique_lock load(state_.load_lock);
        // Waiting for the load lock may take long enough for the session to end, so this is
        // checked again before the engine is taken.
        if (*worker_.stop || session_changed() || state_.final_transcription_active) {
            return false;
        }
        // Read before the engine leaves the slot, so that a later change shows that the borrowed
        // engine is out of date.
        const std::uint64_t generation = state_.engine_generation;
        std::optional<LoadedEngine> engine;
        {
            auto slot = worker_.manager.lock_engine();
            engine = std::exchange(*slot, std::nullopt);
        }
        if (!engine) {
            return false;
        }
        std::expected<TranscriptionOutput, std::string> output;
        try {
            output = worker_.manager.run_engine(*engine, snapshot->first, *settings,
                                                SegmentMode::Never, std::nullopt);
        } catch (...) {
            // After an exception the engine is not put back; it is destroyed on return, while both
            // locks are still held.
            report_fault(fault_text(std::current_exception()));
            return false;
        }
        restore_engine_after_partial(worker_.manager, std::move(*engine), generation);
        // Both locks are released before logging and showing the text, so that neither holds up a
        // waiting transcription.
        load.unlock();
        transcription.unlock();
        // Set for a failed decode too, so the same audio is not tried again until enough new
        // samples arrive.
        last_total_ = total;
        if (!output) {
            log::warn(kTranscriptionLog, "Partial transcription failed for binding {}: {}",
                      worker_.binding_id, output.error());
            return true;
        }
        // Text from a session that has been replaced meanwhile must not appear in the new one.
        if (session_changed()) {
            return false;
        }
        show(std::string(text::trim(output->text)));
        return !*worker_.stop;
    }

    void report_fault(const std::string& message) {
        worker_.manager.set_current_model(std::nullopt);
        const std::string error = fmt::format("Partial transcription engine panicked: {}", message);
        worker_.manager.emit_model_state("unloaded", std::nullopt, std::nullopt, error);
        log::warn(kTranscriptionLog,
                  "Partial transcription engine panicked for binding {}; model has been "
                  "unloaded: {}",
                  worker_.binding_id, error);
    }

    void show(std::string text) {
        // Silence leaves the last shown text standing, and an unchanged text sends no second
        // event.
        if (text.empty() || text == last_text_) {
            return;
        }
        emit_partial_transcription(state_.options.events, text);
        last_text_ = std::move(text);
    }

    const PartialWorker& worker_;
    TranscriptionManagerState& state_;
    std::string last_text_;
    std::uint64_t last_total_ = 0;
};

}  // namespace

void run_partial_session(const PartialWorker& worker) {
    Pass(worker).run();
}

void restore_engine_after_partial(const TranscriptionManager& manager, LoadedEngine engine,
                                  std::uint64_t generation) {
    // An engine borrowed at generation 7 is dropped if the manager is now at 8. It was passed by
    // value, so returning destroys it.
    if (manager.state().engine_generation != generation) {
        log::debug(kTranscriptionLog,
                   "Discarding stale engine after partial inference; the engine was replaced or "
                   "unloaded mid-flight");
        return;
    }
    auto slot = manager.lock_engine();
    // A filled slot wins over the borrowed engine, even when the generation is unchanged.
    if (slot->has_value()) {
        log::debug(kTranscriptionLog,
                   "Discarding stale engine after partial inference; a replacement was loaded "
                   "mid-flight");
        return;
    }
    *slot = std::move(engine);
}

}  // namespace wim_dax::stt
