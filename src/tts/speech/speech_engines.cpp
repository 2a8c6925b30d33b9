#include "tts/speech/speech_engines.h"

#include <fmt/core.h>

#include "tts/packs/qwen3_native_models.h"
#include "tts/packs/sherpa_render.h"
#include "tts/packs/voice_packs.h"
#include "tts/runtime/runtime_readiness.h"
#include "tts/runtime/runtime_render.h"
#include "tts/speech/system_voice.h"
#include "tts/speech/system_voices.h"
#include "tts/voices/mlx_model_voices.h"

namespace wim_dax::tts {
namespace {

std::string not_built(TtsEngineKind engine) {
    return fmt::format("{} speech output is not part of this build.", engine_json_name(engine));
}

SpeechEngineRow unbuilt_row(TtsEngineKind engine, std::string_view missing_context,
                            std::string_view play_error) {
    return {.voices = {},
            .prepare = [engine](const EnginePreparation&) -> std::expected<std::any, std::string> {
                return std::unexpected(not_built(engine));
            },
            .render =
                [engine](const ChunkRender&) -> std::expected<std::filesystem::path, std::string> {
                return std::unexpected(not_built(engine));
            },
            .missing_context = missing_context,
            .play_error = play_error};
}

SpeechEngineRow system_row() {
    return {.voices = [](const settings::AppSettings&) { return list_macos_voices(); },
            .prepare = {},
            .render =
                [](const ChunkRender& r) {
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
            return std::any(std::move(*pack));
        },
        .render =
            [](const ChunkRender& r) {
                return render_sherpa_wav(r.chunk,
                                         std::any_cast<const PreparedSherpaPack&>(r.context),
                                         *r.stop, r.tuning.tempo_rate);
            },
        .missing_context = "No Sherpa-ONNX TTS pack is available.",
        .play_error = "Failed to play Sherpa-ONNX speech audio: {}"};
}

SpeechEngineRow sidecar_row() {
    return {.voices = {},
            .prepare = {},
            .render =
                [](const ChunkRender& r) {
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

}  // namespace

SpeechEngineTable speech_engine_table() {
    using enum TtsEngineKind;
    SpeechEngineTable table{
        .rows = {system_row(), sherpa_row(), sidecar_row(),
                 unbuilt_row(MlxNative, "No MLX speech models are available.",
                             "Failed to play MLX speech audio: {}"),
                 unbuilt_row(Qwen3Native, "No Qwen3 Native models are available.",
                             "Failed to play Qwen3 speech audio: {}"),
                 unbuilt_row(LfmAudioGguf, "LFM Audio GGUF context is not initialized.",
                             "Failed to play LFM Audio speech: {}"),
                 unbuilt_row(VibeVoice, "VibeVoice context is not initialized.",
                             "Failed to play VibeVoice speech: {}")},
        .prepare_runtime_provider =
            [](const settings::AppSettings& settings, std::string_view provider,
               const std::optional<std::string>& model) {
                return prepare_speech_runtime_provider(settings, nullptr, provider, model);
            },
        .check_runtime_available =
            [](const settings::AppSettings& settings, std::string_view provider,
               const std::optional<std::string>&) {
                return check_speech_runtime_available(settings, provider);
            },
    };
    table.row(Qwen3Native).voices = [](const settings::AppSettings&) {
        return std::expected<std::vector<VoiceInfo>, std::string>(qwen3_native_model_catalog());
    };
    table.row(MlxNative).voices = [](const settings::AppSettings& settings) {
        return std::expected<std::vector<VoiceInfo>, std::string>(builtin_model_voices(settings));
    };
    return table;
}

std::expected<std::optional<VoiceInfo>, std::string> resolve_engine_voice(
    const SpeechEngineTable& engines, const settings::AppSettings& settings, TtsEngineKind engine,
    const std::optional<std::string>& locale, const std::optional<std::string>& voice_id) {
    const auto& list = engines.row(engine).voices;
    if (!list) {
        return std::nullopt;
    }
    auto voices = list(settings);
    if (!voices) {
        return std::unexpected(std::move(voices.error()));
    }
    return choose_engine_voice(*voices, settings, locale, voice_id,
                               engines.row(engine).unmatched_voice);
}

}  // namespace wim_dax::tts
