/*
 * Settles what a speech request needs in two stages, then renders it one chunk at a time.
 * plan_speech merges the request's preset into a copy of the settings and tidies text and locale.
 * settle_chunk_job reads that plan, picks engine, model and voice, and packs the result into a
 * ChunkJob that carries all the renderer needs. render_job_chunk finds the engine's row again
 * through the job's manager and passes the fields on. Failures travel as error strings.
 */
#include "tts/speech/speech_plan.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_profile_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/selected_tts_voice_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_rate.h"
#include "settings/settings_normalization.h"
#include "tts/speech/requested_voice.h"
#include "tts/speech_chunks.h"

namespace wim_dax::tts {
namespace {

settings::SettingsCopy with_preset(const settings::AppSettings& current,
                                   const std::optional<settings::TtsVoicePreset>& preset) {
    settings::SettingsCopy copy(current);
    if (!preset) {
        return copy;
    }
    auto& settings = *copy;
    // The copy carries the preset's values in its own fields from here on, so it names no active
    // preset; the caller's settings are only read.
    settings::field::tts_active_preset_id(settings).reset();
    settings::field::selected_tts_provider_id(settings) = preset->provider_id;
    settings::field::selected_tts_model_id(settings) = preset->model_id;
    // Both voice fields get the preset's voice, so a reader of either one finds the same id.
    settings::field::selected_tts_voice_id(settings) = preset->voice_id;
    settings::field::tts_default_voice_id(settings) = preset->voice_id;
    settings::field::selected_tts_profile_id(settings) = preset->voice_profile_id;
    // The clamp applies to this settings field alone: a tempo of 3.0 becomes 2.0 here, while
    // settle_chunk_job passes on the preset's tuning as stored.
    settings::field::tts_rate(settings) = std::clamp(preset->tuning.tempo_rate, 0.5f, 2.0f);
    return copy;
}

std::optional<std::string> normalized_locale(const std::optional<std::string>& locale) {
    if (!locale) {
        return std::nullopt;
    }
    std::string text(text::trim(*locale));
    // Tested after trimming, so "  " counts as no locale, while " pt_BR " goes on as "pt_BR" and
    // ends as "pt-BR". Letter case is left alone.
    if (text.empty()) {
        return std::nullopt;
    }
    std::ranges::replace(text, '_', '-');
    return text;
}

// Stands in when no preset is in force; tuning fields other than the tempo keep their defaults.
settings::TtsVoiceTuningSettings default_tuning(const settings::AppSettings& settings) {
    settings::TtsVoiceTuningSettings tuning;
    tuning.tempo_rate = std::clamp(settings::field::tts_rate(settings), 0.5f, 2.0f);
    return tuning;
}

// The first id found wins: the requested one, then the resolved voice's, then the preset's.
std::optional<std::string> chosen_voice_id(const std::optional<std::string>& requested,
                                           const SpeechPlan& plan,
                                           const std::optional<VoiceInfo>& voice,
                                           TtsEngineKind engine) {
    auto id = requested;
    if (!id && voice) {
        id = voice->id;
    }
    if (!id && plan.preset) {
        id = plan.preset->voice_id;
    }
    // The test comes after the choice and does not go back to it: a requested id that is not a
    // custom one yields no id at all, even if the preset holds a custom one.
    if (engine == TtsEngineKind::MlxNative && id && !is_custom_mlx_voice_id(*id)) {
        return std::nullopt;
    }
    return id;
}

std::expected<std::any, std::string> prepare_engine(const SpeechEngineRow& row,
                                                    const SpeechPlan& plan,
                                                    const std::optional<VoiceInfo>& voice) {
    // An engine without a prepare step gets an empty context, which render_job_chunk accepts as
    // long as the row has no missing_context text.
    if (!row.prepare) {
        return std::any{};
    }
    return row.prepare({*plan.settings, plan.locale, voice});
}

}  // namespace

SpeechPlan plan_speech(const settings::AppSettings& settings, const SpeakRequest& request) {
    auto preset = resolve_request_preset(settings, request);
    // Must come before the return below, which moves the preset into the plan.
    auto copy = with_preset(settings, preset);
    return {.preset = std::move(preset),
            .settings = copy,
            .text = std::string(text::trim(request.text)),
            .locale = normalized_locale(request.locale)};
}

std::expected<SettledJob, std::string> settle_chunk_job(
    const std::shared_ptr<TtsManager>& manager, const SpeechPlan& plan,
    const std::optional<std::string>& requested_voice_id, StopFlag stop,
    const RuntimeReadiness& runtime) {
    const auto engine = resolve_tts_engine(*plan.settings);
    if (!engine) {
        return std::unexpected(engine.error());
    }
    const auto& engines = manager->engines();
    auto provider = effective_tts_provider_id(*plan.settings);
    auto model =
        plan.preset ? std::optional(plan.preset->model_id) : effective_tts_model_id(*plan.settings);
    // In a plan from plan_speech the settings copy already holds the preset's profile, so a preset
    // without one gives an empty profile, not the user's own selection.
    auto profile = plan.preset && plan.preset->voice_profile_id
                       ? plan.preset->voice_profile_id
                       : settings::field::selected_tts_profile_id(*plan.settings);
    // Registered before the runtime check and the voice lookup, so the model is already counted
    // while they run; an early error return drops the guard.
    auto usage = models::register_model_usage(manager->model_usage(), model);
    auto chunks = split_speech_chunks(plan.text);
    // The callback is invoked for Sidecar alone, so it has to be callable there; other engines
    // never touch it.
    if (*engine == TtsEngineKind::Sidecar) {
        if (auto ready = runtime(plan, provider, model); !ready) {
            return std::unexpected(std::move(ready.error()));
        }
    }
    if (auto named = check_requested_voice(*manager, *plan.settings, requested_voice_id); !named) {
        return std::unexpected(std::move(named.error()));
    }
    auto voice =
        resolve_engine_voice(engines, *plan.settings, *engine, plan.locale, requested_voice_id);
    if (!voice) {
        return std::unexpected(std::move(voice.error()));
    }
    auto context = prepare_engine(engines.row(*engine), plan, *voice);
    if (!context) {
        return std::unexpected(std::move(context.error()));
    }
    // Worked out before the job is built, because the initializer below moves the voice away.
    auto voice_id = chosen_voice_id(requested_voice_id, plan, *voice, *engine);
    return SettledJob{
        .job = {.manager = manager,
                .chunks = std::move(chunks),
                .provider = std::move(provider),
                .locale = plan.locale,
                .voice = std::move(*voice),
                .tuning = plan.preset ? plan.preset->tuning : default_tuning(*plan.settings),
                .context = std::move(*context),
                .voice_id = std::move(voice_id),
                .model = std::move(model),
                .voice_profile = std::move(profile),
                .stop = std::move(stop),
                .engine = *engine},
        .usage = std::move(usage),
        .preset_id = plan.preset.transform([](const auto& preset) { return preset.id; }),
    };
}

std::expected<std::filesystem::path, std::string> render_job_chunk(const ChunkJob& job,
                                                                   const std::string& chunk) {
    const auto& row = job.manager->engines().row(job.engine);
    // Stops before the renderer is called, so a renderer whose row carries this text can count on
    // a context being there.
    if (!row.missing_context.empty() && !job.context.has_value()) {
        return std::unexpected(std::string(row.missing_context));
    }
    return row.render({chunk, job.provider, job.locale, job.voice, job.tuning, job.context,
                       job.voice_id, job.model, job.voice_profile, job.stop});
}

// The {:?} format quotes and escapes the text, so a value holding a quote or line break stays
// readable on one log line.
std::string debug_form(const std::optional<std::string>& value) {
    return value ? fmt::format("Some({:?})", *value) : std::string("None");
}

}  // namespace wim_dax::tts
