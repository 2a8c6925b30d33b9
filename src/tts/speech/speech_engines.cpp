/*
 * Fits seven speech engines to one shape, so that callers can list voices, prepare and render
 * without knowing which engine is in use. Each row function adapts the common EnginePreparation
 * and ChunkRender structs to the engine's own calls. What a row's prepare returns in a std::any
 * comes back to its render as the context, which casts it to the same concrete type. The table
 * also holds the two runtime steps for Sidecar requests, and resolve_engine_voice picks a voice
 * from a row's list.
 */
#include "tts/speech/speech_engines.h"

#include "settings/settings_types.h"
#include "tts/engines/lfm_audio.h"
#include "tts/engines/mlx_speech.h"
#include "tts/engines/qwen3_native.h"
#include "tts/engines/vibevoice.h"
#include "tts/packs/sherpa_render.h"
#include "tts/packs/voice_packs.h"
#include "tts/runtime/runtime_readiness.h"
#include "tts/runtime/runtime_render.h"
#include "tts/sidecar/mlx_audio_venv.h"
#include "tts/speech/system_voice.h"
#include "tts/speech/system_voices.h"
#include "tts/voices/mlx_model_voices.h"

namespace wim_dax::tts {
namespace {

// Nothing is prepared, so the renderer ignores the context and the row has no text for a missing
// one.
SpeechEngineRow system_row() {
    return {.voices = [](const settings::AppSettings&) { return list_macos_voices(); },
            .prepare = {},
            .render =
                [](const ChunkRender& r) {
                    // Without a chosen voice no id is passed on, which together with EngineDefault
                    // below leaves the choice to the engine.
                    return render_system_voice_wav(
                        r.chunk, r.voice ? std::optional(r.voice->id) : std::nullopt, *r.stop,
                        r.tuning.tempo_rate);
                },
            .missing_context = {},
            .play_error = "Failed to play speech audio: {}",
            // espeak-ng lists its voices by language name, Afrikaans first; its own default
            // (English) is the sound choice when nothing names a voice.
            .unmatched_voice = UnmatchedVoice::EngineDefault};
}

SpeechEngineRow sherpa_row() {
    return {
        .voices = [](const settings::AppSettings&)
            -> std::expected<std::vector<VoiceInfo>, std::string> { return sherpa_pack_voices(); },
        .prepare = [](const EnginePreparation& p) -> std::expected<std::any, std::string> {
            auto pack = prepare_sherpa_pack(nullptr, p.locale, p.voice);
            if (!pack) {
                return std::unexpected(std::move(pack.error()));
            }
            // The stored type must be exactly the one the renderer casts to. A std::any_cast to a
            // reference of another type throws std::bad_any_cast, so the two lambdas of a row have
            // to change together.
            return std::any(std::move(*pack));
        },
        .render =
            [](const ChunkRender& r) {
                // The cast to a const reference reads the prepared pack in place, so it is not
                // copied for each chunk.
                return render_sherpa_wav(r.chunk,
                                         std::any_cast<const PreparedSherpaPack&>(r.context),
                                         *r.stop, r.tuning.tempo_rate);
            },
        .missing_context = "No Sherpa-ONNX TTS pack is available.",
        .play_error = "Failed to play Sherpa-ONNX speech audio: {}"};
}

// No voice list here, since tts_voices_for_settings asks the runtime for this engine's voices and
// resolve_engine_voice then gives none. Its preparation goes through the table's runtime steps
// instead of the row.
SpeechEngineRow sidecar_row() {
    return {.voices = {},
            .prepare = {},
            .render =
                [](const ChunkRender& r) {
                    // This renderer receives the shared pointer to the stop flag itself, where the
                    // other rows pass a reference to the flag.
                    return synthesize_with_speech_runtime({.text = r.chunk,
                                                           .provider_id = r.provider,
                                                           .model_id = r.model,
                                                           .voice_profile_id = r.voice_profile,
                                                           .locale = r.locale,
                                                           .voice_id = r.voice_id,
                                                           .voice = r.voice,
                                                           .tuning = r.tuning},
                                                          r.stop);
                },
            .missing_context = {},
            .play_error = "Failed to play sidecar speech audio: {}"};
}

// The prepare function captures the event sink, which keeps it alive as long as the row. The voice
// list is filled in later by speech_engine_table.
SpeechEngineRow mlx_row(std::shared_ptr<platform::EventSink> events) {
    return {.voices = {},
            .prepare = [events = std::move(events)](
                           const EnginePreparation& p) -> std::expected<std::any, std::string> {
                // The environment step is handed over as a callable, so it runs only if
                // prepare_mlx_speech calls it. With no sink given, events.get() is a null pointer.
                auto plan = prepare_mlx_speech(p.settings, p.locale, [&] {
                    return sidecar::ensure_mlx_audio_venv(events.get());
                });
                if (!plan) {
                    return std::unexpected(std::move(plan.error()));
                }
                return std::any(std::move(*plan));
            },
            .render =
                [](const ChunkRender& r) {
                    // Both the voice id of the request and the id of the voice resolved from the
                    // list are passed, as two separate arguments.
                    return render_mlx_speech_wav(
                        r.chunk, std::any_cast<const MlxSpeechPlan&>(r.context), r.voice_id,
                        r.voice ? std::optional(r.voice->id) : std::nullopt, r.tuning, *r.stop);
                },
            .missing_context = "No MLX speech models are available.",
            .play_error = "Failed to play MLX speech audio: {}"};
}

SpeechEngineRow qwen3_row() {
    return {.voices = [](const settings::AppSettings& settings)
                -> std::expected<std::vector<VoiceInfo>, std::string> {
                return qwen3_native_model_catalog(settings);
            },
            .prepare = [](const EnginePreparation& p) -> std::expected<std::any, std::string> {
                // EnginePreparation carries no stop flag, so the preparation gets a fresh cancel
                // flag of its own.
                auto plan =
                    prepare_qwen3_native(p.settings, p.locale, p.voice, models::make_cancel_flag());
                if (!plan) {
                    return std::unexpected(std::move(plan.error()));
                }
                return std::any(std::move(*plan));
            },
            .render =
                [](const ChunkRender& r) {
                    // The voice and locale went into the plan at preparation, so only the chunk,
                    // the plan and the stop flag are needed here.
                    return render_qwen3_wav(
                        r.chunk, std::any_cast<const Qwen3NativePlan&>(r.context), *r.stop);
                },
            .missing_context = "No Qwen3 Native models are available.",
            .play_error = "Failed to play Qwen3 speech audio: {}"};
}

SpeechEngineRow lfm_audio_row() {
    return {.voices = {},
            .prepare = [](const EnginePreparation&) -> std::expected<std::any, std::string> {
                // The lookup uses neither settings nor voice, and its empty result brings no
                // reason along, so the error text is supplied here.
                auto model = lfm_audio_model_files();
                if (!model) {
                    return std::unexpected(std::string("LFM Audio GGUF model is not installed."));
                }
                return std::any(std::move(*model));
            },
            .render =
                [](const ChunkRender& r) {
                    // Takes the plain voice id, because a row without a voice list never gets a
                    // resolved voice from resolve_engine_voice.
                    return render_lfm_audio(r.chunk, std::any_cast<const LfmAudioModel&>(r.context),
                                            r.voice_id, *r.stop);
                },
            .missing_context = "LFM Audio GGUF context is not initialized.",
            .play_error = "Failed to play LFM Audio speech: {}"};
}

SpeechEngineRow vibevoice_row() {
    return {.voices = {},
            .prepare = [](const EnginePreparation& p) -> std::expected<std::any, std::string> {
                // Only the settings matter for the assets; the voice id and the tuning reach the
                // engine with each chunk.
                auto assets = vibevoice_requirements(p.settings);
                if (!assets) {
                    return std::unexpected(std::move(assets.error()));
                }
                return std::any(std::move(*assets));
            },
            .render =
                [](const ChunkRender& r) {
                    return render_vibevoice(r.chunk,
                                            std::any_cast<const VibeVoiceAssets&>(r.context),
                                            r.voice_id, r.tuning, *r.stop);
                },
            .missing_context = "VibeVoice context is not initialized.",
            .play_error = "Failed to play VibeVoice speech: {}"};
}

}  // namespace

SpeechEngineTable speech_engine_table(std::shared_ptr<platform::EventSink> events) {
    using enum TtsEngineKind;
    // The order must follow the values of TtsEngineKind, because row() uses the kind as an index.
    // sidecar_row() stands third, so Sidecar has to have the value 2. Swapping two rows would
    // still compile and would speak with the wrong engine.
    SpeechEngineTable table{
        .rows = {system_row(), sherpa_row(), sidecar_row(), mlx_row(std::move(events)), qwen3_row(),
                 lfm_audio_row(), vibevoice_row()},
        .prepare_runtime_provider =
            [](const settings::AppSettings& settings, std::string_view provider,
               const std::optional<std::string>& model) {
                return prepare_speech_runtime_provider(settings, nullptr, provider, model);
            },
        .check_runtime_available =
            [](const settings::AppSettings& settings, std::string_view provider,
               const std::optional<std::string>&) {
                // The model is accepted only to fit the RuntimeStep signature; the check depends
                // on the settings and the provider.
                return check_speech_runtime_available(settings, provider);
            },
    };
    // Replaces the empty list from mlx_row, so in the finished table this engine does have voices
    // to resolve.
    table.row(MlxNative).voices = [](const settings::AppSettings& settings) {
        return std::expected<std::vector<VoiceInfo>, std::string>(builtin_model_voices(settings));
    };
    return table;
}

std::expected<std::optional<VoiceInfo>, std::string> resolve_engine_voice(
    const SpeechEngineTable& engines, const settings::AppSettings& settings, TtsEngineKind engine,
    const std::optional<std::string>& locale, const std::optional<std::string>& voice_id) {
    const auto& list = engines.row(engine).voices;
    // An engine without a list is a success with no voice, which callers can tell apart from a
    // list that failed.
    if (!list) {
        return std::nullopt;
    }
    auto voices = list(settings);
    if (!voices) {
        return std::unexpected(std::move(voices.error()));
    }
    // The row decides what happens when nothing matches: the system row asks for the engine's
    // default, the others keep FirstListed.
    return choose_engine_voice(*voices, settings, locale, voice_id,
                               engines.row(engine).unmatched_voice);
}

}  // namespace wim_dax::tts
