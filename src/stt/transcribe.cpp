// Turning one finished recording into text with the selected model.
#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/field/selected_model.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {
namespace {

// Bounds only the wait for a background load; a load that transcribe runs itself through
// load_model has no such limit.
constexpr auto kModelWaitLimit = std::chrono::seconds(120);

// Clears the active flag after the transcription lock is released, on every way out.
struct FinalTranscription {
    // The flag goes up before the lock is requested, so it already reads true while this call
    // queues behind another transcription.
    explicit FinalTranscription(TranscriptionManagerState& state) : state(state) {
        state.final_transcription_active = true;
        lock = std::unique_lock(state.transcription_lock);
    }
    // Members are destroyed after this body, so without the explicit unlock the flag would fall
    // while the lock was still held.
    ~FinalTranscription() {
        lock.unlock();
        state.final_transcription_active = false;
    }
    TranscriptionManagerState& state;
    std::unique_lock<std::mutex> lock;
};

}  // namespace

std::expected<TranscriptionResult, std::string> TranscriptionManager::transcribe(
    const SharedSamples& shared_samples, const settings::AppSettings& settings,
    const std::optional<std::vector<std::string>>& prompt_words) const {
    auto& state = *state_;
    const auto& clock = *state.options.clock;
    FinalTranscription active(state);
    // When the clock has no reading, the earlier activity time stays.
    state.last_activity_ms = clock.unix_ms().value_or(state.last_activity_ms.load());
    const auto start = clock.now();
    const std::vector<float>& samples = *shared_samples;
    log::debug(kTranscriptionLog, "Audio vector length: {}", samples.size());

    const std::string model_id(text::trim(settings::field::selected_model(settings)));
    // An empty recording succeeds with empty text even when no model is selected, because this
    // comes before that check. Here ready_at_entry says only that some engine is in the slot, not
    // which one.
    if (samples.empty()) {
        log::debug(kTranscriptionLog, "Empty audio vector");
        maybe_unload_immediately("empty audio");
        return TranscriptionResult{.model_id = model_id,
                                   .total_ms = elapsed_ms(start, clock.now()),
                                   .ready_at_entry = lock_engine()->has_value()};
    }
    if (model_id.empty()) {
        return std::unexpected(std::string("No transcription model is selected."));
    }
    // 16 samples make one millisecond at 16 kHz, so 48,000 samples give 3000; a remainder below 16
    // is dropped.
    TranscriptionResult result{.model_id = model_id, .audio_ms = samples.size() / 16};
    const auto wait_start = clock.now();
    {
        // The flag and the engine are read under one lock, so a background load cannot begin or
        // finish between the two.
        std::lock_guard lock(state.background_loading_mutex);
        result.ready_at_entry = !state.background_loading && is_loaded(model_id);
    }
    if (!wait_for_background_load(wait_start + kModelWaitLimit)) {
        return std::unexpected(
            std::string("Timed out waiting for the transcription model to finish loading."));
    }
    bool loaded = false;
    {
        // Asked again after the wait, since the background load may have failed or may have been
        // for another model.
        std::lock_guard lock(state.background_loading_mutex);
        loaded = is_loaded(model_id);
    }
    if (!loaded) {
        if (auto load = load_model(model_id); !load) {
            return std::unexpected(std::move(load.error()));
        }
    }
    result.model_wait_ms = elapsed_ms(wait_start, clock.now());
    const auto inference_start = clock.now();

    std::expected<TranscriptionOutput, std::string> output;
    {
        // load_model and unload_model take the same lock, so neither can act while the slot stands
        // empty during the run.
        std::lock_guard load(state.load_lock);
        std::optional<LoadedEngine> engine;
        {
            auto slot = lock_engine();
            // Taking the engine out leaves the slot mutex free during inference. If the run
            // throws, the engine is destroyed with this local and the slot stays empty, so the
            // next call loads the model afresh.
            engine = std::exchange(*slot, std::nullopt);
        }
        if (!engine) {
            return std::unexpected(std::string(
                "Model failed to load after auto-load attempt. Please check your model settings."));
        }
        result.prompt_applied = engine->is_whisper() && prompt_words && !prompt_words->empty();
        output = run_engine(*engine, samples, settings, SegmentMode::OnRetraction, prompt_words);
        // The engine goes back before the result is looked at, so a run that returns an error does
        // not cost a reload.
        auto slot = lock_engine();
        *slot = std::move(engine);
    }
    if (!output) {
        return std::unexpected(std::move(output.error()));
    }
    result.inference_ms = elapsed_ms(inference_start, clock.now());
    log::info(kTranscriptionLog, "Transcription completed in {}ms{}",
              elapsed_ms(start, clock.now()), whisper_translates(settings) ? " (translated)" : "");
    if (output->text.empty()) {
        log::info(kTranscriptionLog, "Transcription result is empty");
    } else {
        log::debug(kTranscriptionLog, "Transcription produced {} chars after cleanup",
                   text::char_count(output->text));
    }
    // unload_model takes the load lock itself, so this must stay outside the block above.
    maybe_unload_immediately("transcription");
    // Has to come before the text is moved into the result below.
    hand_to_voice_cloning(shared_samples, output->text);
    result.text = std::move(output->text);
    result.segments = std::move(output->segments);
    result.total_ms = elapsed_ms(start, clock.now());
    log::debug(kTranscriptionLog,
               "Transcription timing model={} audio={}ms ready_at_entry={} model_wait={}ms "
               "inference={}ms total={}ms",
               result.model_id, result.audio_ms, result.ready_at_entry, result.model_wait_ms,
               result.inference_ms, result.total_ms);
    return result;
}

}  // namespace wim_dax::stt
