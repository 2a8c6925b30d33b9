#pragma once

// What playback and file rendering settle alike before their chunks: the preset in force, the
// settings copy it steers, the engine, voice, engine context and tuning, and the renderer call
// of one chunk.

#include <any>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/model_usage.h"
#include "settings/settings_copy.h"
#include "settings/settings_types.h"
#include "tts/speak_request.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts {

struct SpeechPlan {
    std::optional<settings::TtsVoicePreset> preset;
    settings::SettingsCopy settings;  // with the preset applied
    std::string text;                 // trimmed
    std::optional<std::string> locale;
};

// The request's preset in force applied to a copy of `settings`; the locale trimmed with "_"
// made "-", blank as none.
SpeechPlan plan_speech(const settings::AppSettings& settings, const SpeakRequest& request);

// Everything one chunk's renderer is given; it moves into the rendering thread.
struct ChunkJob {
    std::shared_ptr<TtsManager> manager;
    std::vector<std::string> chunks;
    std::string provider;
    std::optional<std::string> locale;
    std::optional<VoiceInfo> voice;
    settings::TtsVoiceTuningSettings tuning;
    std::any context;  // empty when the engine needs none
    std::optional<std::string> voice_id;
    std::optional<std::string> model;
    std::optional<std::string> voice_profile;
    StopFlag stop;
    TtsEngineKind engine = TtsEngineKind::System;
};

struct SettledJob {
    ChunkJob job;
    models::ModelUsageGuard usage;  // the model counted as in use until the job's answer
    std::optional<std::string> preset_id;
};

// What a Sidecar request needs of the local runtime before its voice is chosen.
using RuntimeReadiness = std::function<std::expected<void, std::string>(
    const SpeechPlan& plan, const std::string& provider, const std::optional<std::string>& model)>;

// Engine, provider, model, profile, usage, chunks, runtime readiness, voice, context and tuning
// in this order; the first failure is the result.
std::expected<SettledJob, std::string> settle_chunk_job(
    const std::shared_ptr<TtsManager>& manager, const SpeechPlan& plan,
    const std::optional<std::string>& requested_voice_id, StopFlag stop,
    const RuntimeReadiness& runtime);

// The engine's renderer on one chunk; the engine's missing-context text without a context.
std::expected<std::filesystem::path, std::string> render_job_chunk(const ChunkJob& job,
                                                                   const std::string& chunk);

// "Some(\"x\")" or "None", as the speech log lines show optional values.
std::string debug_form(const std::optional<std::string>& value);

}  // namespace wim_dax::tts
