#include "tts/speech/speak_handler.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "platform/logging/log.h"
#include "platform/threads/thread.h"
#include "settings/unicode_text.h"
#include "tts/speech/speech_queue.h"
#include "tts/speech_chunks.h"

namespace wim_dax::tts {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::tts";
constexpr std::string_view kPreviewTrigger = "preview_tts_voice";

// What the handler settles before the chunks are played.
struct SpeakPlan {
    std::optional<settings::TtsVoicePreset> preset;
    settings::AppSettings settings;  // with the preset applied
    std::string text;
    std::optional<std::string> locale;
};

settings::AppSettings with_preset(settings::AppSettings settings,
                                  const std::optional<settings::TtsVoicePreset>& preset) {
    if (!preset) {
        return settings;
    }
    settings.tts_active_preset_id.reset();
    settings.selected_tts_provider_id = preset->provider_id;
    settings.selected_tts_model_id = preset->model_id;
    settings.selected_tts_voice_id = preset->voice_id;
    settings.tts_default_voice_id = preset->voice_id;
    settings.selected_tts_profile_id = preset->voice_profile_id;
    settings.tts_rate = std::clamp(preset->tuning.tempo_rate, 0.5f, 2.0f);
    return settings;
}

std::optional<std::string> normalized_locale(const std::optional<std::string>& locale) {
    if (!locale) {
        return std::nullopt;
    }
    std::string text(settings::trim_white_space(*locale));
    if (text.empty()) {
        return std::nullopt;
    }
    std::ranges::replace(text, '_', '-');
    return text;
}

settings::TtsVoiceTuningSettings default_tuning(const settings::AppSettings& settings) {
    settings::TtsVoiceTuningSettings tuning;
    tuning.tempo_rate = std::clamp(settings.tts_rate, 0.5f, 2.0f);
    return tuning;
}

std::string debug_form(const std::optional<std::string>& value) {
    return value ? fmt::format("Some({:?})", *value) : std::string("None");
}

// The runtime steps of a Sidecar request.
SpeakResult ready_runtime(const SpeechEngineTable& engines, const SpeakRequest& request,
                          const settings::AppSettings& settings, const std::string& provider,
                          const std::optional<std::string>& model) {
    const bool preview = request.trigger && request.trigger->starts_with(kPreviewTrigger);
    if (preview && is_runtime_hosted_provider(provider)) {
        return engines.prepare_runtime_provider(settings, provider, model);
    }
    return engines.check_runtime_available(settings, provider, model);
}

std::optional<std::string> playback_voice_id(const SpeakRequest& request, const SpeakPlan& plan,
                                             const std::optional<VoiceInfo>& voice,
                                             TtsEngineKind engine) {
    auto id = request.preferred_voice_id;
    if (!id && voice) {
        id = voice->id;
    }
    if (!id && plan.preset) {
        id = plan.preset->voice_id;
    }
    if (engine == TtsEngineKind::MlxNative && id && !is_custom_mlx_voice_id(*id)) {
        return std::nullopt;
    }
    return id;
}

// The engine's context; empty when the engine needs none.
std::expected<std::any, std::string> prepare_engine(const SpeechEngineRow& row,
                                                    const SpeakPlan& plan,
                                                    const std::optional<VoiceInfo>& voice) {
    if (!row.prepare) {
        return std::any{};
    }
    return row.prepare({plan.settings, plan.locale, voice});
}

SpeakResult await_playback(PlaybackJob job, const std::shared_ptr<TtsManager>& manager) {
    const auto stop = job.stop;
    auto [sender, receiver] = threads::make_channel<SpeakResult>();
    job.result = std::move(sender);
    auto started =
        threads::spawn_detached({.name = "tts-speak-chunks", .stack_size = kTtsCommandStackBytes},
                                [job = std::make_shared<PlaybackJob>(std::move(job))] {
                                    play_speech_chunks(std::move(*job));
                                });
    if (!started) {
        manager->remove_stop_flag(stop);
        return std::unexpected("Failed to start TTS playback thread: " + started.error());
    }
    auto answer = receiver.recv();
    manager->remove_stop_flag(stop);
    if (!answer) {
        return std::unexpected(
            std::string("TTS playback thread stopped before returning a result."));
    }
    return std::move(*answer);
}

SpeakResult speak_plan(const SpeakRequest& request, SpeakPlan plan,
                       const std::shared_ptr<TtsManager>& manager, StopFlag stop) {
    const auto engine = resolve_tts_engine(plan.settings);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    const auto& engines = manager->engines();
    auto provider = effective_tts_provider_id(plan.settings);
    auto model =
        plan.preset ? std::optional(plan.preset->model_id) : effective_tts_model_id(plan.settings);
    auto profile = plan.preset && plan.preset->voice_profile_id
                       ? plan.preset->voice_profile_id
                       : plan.settings.selected_tts_profile_id;
    const auto usage = register_model_usage(manager->model_usage(), model);
    auto chunks = split_speech_chunks(plan.text);
    if (*engine == TtsEngineKind::Sidecar) {
        if (auto ready = ready_runtime(engines, request, plan.settings, provider, model); !ready) {
            return ready;
        }
    }
    auto voice = resolve_engine_voice(engines, plan.settings, *engine, plan.locale,
                                      request.preferred_voice_id);
    if (!voice) {
        return std::unexpected(voice.error());
    }
    auto context = prepare_engine(engines.row(*engine), plan, *voice);
    if (!context) {
        return std::unexpected(context.error());
    }
    PlaybackJob job{
        .manager = manager,
        .chunks = std::move(chunks),
        .provider = std::move(provider),
        .locale = plan.locale,
        .voice = *voice,
        .tuning = plan.preset ? plan.preset->tuning : default_tuning(plan.settings),
        .output_device = plan.settings.selected_output_device,
        .context = std::move(*context),
        .voice_id = playback_voice_id(request, plan, *voice, *engine),
        .model = std::move(model),
        .voice_profile = std::move(profile),
        .stop = std::move(stop),
        .result = {},
        .volume = std::clamp(plan.settings.tts_volume, 0.0f, 1.0f),
        .engine = *engine,
    };
    log::info(kLogTarget, "Speaking {} chunk(s) with {} engine, voice {}, preset {}, trigger {}",
              job.chunks.size(), engine_variant_name(job.engine), debug_form(job.voice_id),
              debug_form(plan.preset.transform([](const auto& p) { return p.id; })),
              debug_form(request.trigger));
    return await_playback(std::move(job), manager);
}

void remove_file(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

SpeakResult play_chunks(const PlaybackJob& job) {
    const auto& row = job.manager->engines().row(job.engine);
    for (const auto& chunk : job.chunks) {
        if (job.stop->load()) {
            return {};
        }
        if (!row.missing_context.empty() && !job.context.has_value()) {
            return std::unexpected(std::string(row.missing_context));
        }
        auto file = row.render({chunk, job.provider, job.locale, job.voice, job.tuning, job.context,
                                job.voice_id, job.model, job.voice_profile, job.stop});
        if (!file) {
            return std::unexpected(file.error());
        }
        auto played =
            job.manager->app().play_audio_file(*file, job.output_device, *job.stop, job.volume);
        remove_file(*file);
        if (!played) {
            return std::unexpected(fmt::format(fmt::runtime(row.play_error), played.error()));
        }
    }
    return {};
}

}  // namespace

SpeakResult handle_speak_request(const SpeakRequest& request,
                                 const std::shared_ptr<TtsManager>& manager) {
    const auto settings = manager->app().get_settings();
    auto preset = resolve_request_preset(settings, request);
    SpeakPlan plan{.preset = preset,
                   .settings = with_preset(settings, preset),
                   .text = std::string(settings::trim_white_space(request.text)),
                   .locale = {}};
    if (plan.text.empty()) {
        return {};
    }
    if (manager->app().is_recording()) {
        return std::unexpected(std::string("Stop recording before playing speech output."));
    }
    manager->stop_playback();
    if (request.remember_last_output) {
        manager->remember_last_output(plan.text, request.locale);
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    manager->replace_stop_flag(stop);
    plan.locale = normalized_locale(request.locale);
    return speak_plan(request, std::move(plan), manager, std::move(stop));
}

void play_speech_chunks(PlaybackJob job) {
    job.result.send(play_chunks(job));
}

}  // namespace wim_dax::tts
