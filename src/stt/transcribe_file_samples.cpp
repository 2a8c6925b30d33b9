// Turning the samples of a whole media file into text and timed segments.
#include "platform/text/trim.h"
#include "settings/field/selected_model.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {
namespace {

constexpr auto kModelWaitLimit = std::chrono::seconds(120);

}  // namespace

// Shares the transcription lock with transcribe, so the two never run at once, but leaves
// final_transcription_active alone and asks for segments in every case.
std::expected<TranscriptionOutput, std::string> TranscriptionManager::transcribe_file_samples(
    const SharedSamples& samples, const settings::AppSettings& settings) const {
    auto& state = *state_;
    const auto& clock = *state.options.clock;
    std::lock_guard transcription(state.transcription_lock);
    state.last_activity_ms = clock.unix_ms().value_or(state.last_activity_ms.load());
    // No samples means an empty success, whatever model is selected or loading.
    if (samples->empty()) {
        return TranscriptionOutput{};
    }
    if (!wait_for_background_load(clock.now() + kModelWaitLimit)) {
        return std::unexpected(
            std::string("Timed out waiting for the transcription model to finish loading."));
    }
    const std::string model_id(text::trim(settings::field::selected_model(settings)));
    if (model_id.empty()) {
        return std::unexpected(std::string("No transcription model is selected."));
    }
    // The background load just waited for may have failed or brought in a different model.
    if (!is_loaded(model_id)) {
        if (auto load = load_model(model_id); !load) {
            return std::unexpected(std::move(load.error()));
        }
    }
    std::expected<TranscriptionOutput, std::string> output;
    {
        std::lock_guard run(state.load_lock);
        // The guard is a temporary that ends with this statement, so the slot mutex is free during
        // the run while the load lock keeps loads and unloads out.
        std::optional<LoadedEngine> engine = std::exchange(*lock_engine(), std::nullopt);
        if (!engine) {
            return std::unexpected(std::string("Model failed to load."));
        }
        output = run_engine(*engine, *samples, settings, SegmentMode::Always, std::nullopt);
        *lock_engine() = std::move(engine);
    }
    // Placed after the block because unload_model takes the load lock again.
    if (output) {
        maybe_unload_immediately("file transcription");
    }
    return output;
}

}  // namespace wim_dax::stt
