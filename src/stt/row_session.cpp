/*
 * Hears a dictation utterance by utterance with the row's loaded engine. The session thread waits
 * for a load in progress, makes sure the model is loaded, and then lets WhisperDictation follow
 * the recording. RowUtterances serves its hearings: each one borrows the engine from the manager's
 * slot under the load lock and returns it after decoding. Between hearings the engine is back in
 * the slot, so every hearing checks again that it is the right one.
 */
#include "stt/row_session.h"

#include <atomic>

#include <fmt/format.h>

#include "platform/log/log.h"
#include "settings/settings_copy.h"
#include "stt/engine_dispatch.h"
#include "stt/utterance_hearer.h"
#include "stt/whisper_dictation.h"

namespace wim_dax::stt {
namespace {

template <typename T>
using Result = std::expected<T, std::string>;

// The engine type alone does not settle it: a Parakeet model must also be run by a SampleRunner,
// because decode can call nothing else besides Whisper.
bool hears_parts(const LoadedEngine& engine) {
    return engine.is_whisper() ||
           (engine.type == models::EngineType::Parakeet &&
            std::holds_alternative<std::unique_ptr<SampleRunner>>(engine.handle));
}

// Call this only for an engine that hears_parts accepts; for another handle std::get throws. The
// parameters reach Whisper alone, so the settings, hints and stop flag in them have no effect on a
// SampleRunner.
EngineResult decode(LoadedEngine& engine, std::span<const float> samples,
                    const engines::whisper::WhisperInferenceParams& params) {
    if (auto* whisper = std::get_if<std::unique_ptr<WhisperRunner>>(&engine.handle)) {
        return (*whisper)->transcribe(samples, params);
    }
    return std::get<std::unique_ptr<SampleRunner>>(engine.handle)->transcribe(samples);
}

// Used for the log line; a model missing from the catalogue is called Whisper.
const char* engine_name(const TranscriptionManager& manager, const std::string& model_id) {
    const auto model = manager.options().models->get_model_info(model_id);
    return model && model->engine_type == models::EngineType::Parakeet ? "Parakeet" : "Whisper";
}

// The utterances heard by the row's engine, taken from the manager's slot for each hearing as a
// transcription takes it.
class RowUtterances final : public UtteranceHearer {
public:
    RowUtterances(const TranscriptionManager& manager, std::string model_id,
                  settings::SettingsCopy settings, RecognitionHints hints)
        : manager_(manager),
          model_id_(std::move(model_id)),
          settings_(settings),
          hints_(std::move(hints)) {}

    Result<engines::TranscriptionResult> hear(std::span<const float> samples,
                                              const std::atomic<bool>* stop) override {
        // Asked anew for each utterance: the screen's terms may come while the user speaks.
        auto params = whisper_request(*settings_, hints_ ? hints_() : std::nullopt);
        // The flag is passed by pointer and must stay alive until decoding ends.
        params.stop = stop;
        auto& state = manager_.state();
        // Held for the whole hearing, because the slot is empty while the engine is out.
        std::lock_guard load(state.load_lock);
        std::optional<LoadedEngine> engine;
        {
            auto slot = manager_.lock_engine();
            // Between utterances the model may have been unloaded or replaced, so the slot, the
            // kind of engine and the model id are all checked before anything is taken.
            if (!slot->has_value() || !hears_parts(**slot) ||
                manager_.get_current_model() != model_id_) {
                return std::unexpected(fmt::format("the model {} is no longer loaded", model_id_));
            }
            engine = std::exchange(*slot, std::nullopt);
        }
        const auto began = std::chrono::steady_clock::now();
        auto heard = decode(*engine, samples, params);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        {
            // The engine goes back before the result is looked at, so a decode that returns an
            // error does not cost the loaded model. Once shutdown is signalled it is left out of
            // the slot and destroyed when this call returns.
            auto slot = manager_.lock_engine();
            if (!state.shutdown_signal) {
                *slot = std::move(engine);
            }
        }
        // If the wall clock cannot be read, the earlier time stays.
        state.last_activity_ms =
            state.options.clock->unix_ms().value_or(state.last_activity_ms.load());
        if (!heard) {
            return std::unexpected(heard.error().message());
        }
        // Stored for successful decodes only, so last_decode gives the time of the latest one that
        // worked, and zero before the first.
        last_decode_seconds_ = took.count();
        return std::move(*heard);
    }

    std::chrono::duration<double> last_decode() const override {
        return std::chrono::duration<double>(last_decode_seconds_.load());
    }

private:
    const TranscriptionManager& manager_;
    std::string model_id_;
    settings::SettingsCopy settings_;
    RecognitionHints hints_;
    std::atomic<double> last_decode_seconds_{0};
};

// A load already under way is waited for before load_model is called. The hearer is declared
// before the session that uses it, and so outlives it.
Result<void> run(DictationFollower& follower, const RecognitionHints& hints) {
    if (auto loaded = wait_for_model_load(follower); !loaded) {
        return loaded;
    }
    const std::string model_id = follower.session.model_id;
    if (auto loaded = follower.manager.load_model(model_id); !loaded) {
        return loaded;
    }
    log::info(kTranscriptionLog, "The {} row {} hears the dictation in the speaker's pauses",
              engine_name(follower.manager, model_id), model_id);
    RowUtterances hearer(follower.manager, model_id, follower.manager.settings_copy(), hints);
    WhisperDictation session(hearer, follower.recording, partial_text_shower(follower));
    return follow_until_done(follower, session);
}

}  // namespace

// Decides by engine type and settings before any engine is looked at; hears_parts checks the
// loaded engine itself at each hearing.
bool heard_in_utterances(models::EngineType engine, const settings::AppSettings& settings) {
    if (engine == models::EngineType::Parakeet) {
        return true;
    }
    return engine == models::EngineType::Whisper && !whisper_translates(settings);
}

void run_row_session(DictationFollower follower, RecognitionHints hints) {
    run_followed(follower, [&](DictationFollower& followed) { return run(followed, hints); });
}

}  // namespace wim_dax::stt
