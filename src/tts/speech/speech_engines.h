#pragma once

// The engines of speech output, one row each: the voice list, the preparation before the
// chunks are spoken, the renderer of one chunk, and the texts of a missing context and of a
// failed playback.

#include <any>
#include <array>
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/event_sink.h"
#include "settings/settings_types.h"
#include "tts/engine_voices.h"
#include "tts/speech_resolution.h"

namespace wim_dax::tts {

struct EnginePreparation {
    const settings::AppSettings& settings;  // with the preset applied
    const std::optional<std::string>& locale;
    const std::optional<VoiceInfo>& voice;
};

struct ChunkRender {
    std::string_view chunk;
    std::string_view provider;
    const std::optional<std::string>& locale;
    const std::optional<VoiceInfo>& voice;
    const settings::TtsVoiceTuningSettings& tuning;
    const std::any& context;  // what the preparation gave; empty for none
    const std::optional<std::string>& voice_id;
    const std::optional<std::string>& model;
    const std::optional<std::string>& voice_profile;
    const std::shared_ptr<std::atomic<bool>>& stop;
};

using EngineVoices =
    std::function<std::expected<std::vector<VoiceInfo>, std::string>(const settings::AppSettings&)>;
using EnginePrepare = std::function<std::expected<std::any, std::string>(const EnginePreparation&)>;
// The path of a WAV file the caller plays and deletes.
using ChunkRenderer =
    std::function<std::expected<std::filesystem::path, std::string>(const ChunkRender&)>;
using RuntimeStep = std::function<std::expected<void, std::string>(
    const settings::AppSettings& settings, std::string_view provider,
    const std::optional<std::string>& model)>;

struct SpeechEngineRow {
    EngineVoices voices;    // empty: the engine lists no voices
    EnginePrepare prepare;  // empty: nothing to prepare
    ChunkRenderer render;
    std::string_view missing_context;  // empty: the renderer needs no context
    std::string_view play_error;       // "{}" stands for the playback's error
    UnmatchedVoice unmatched_voice = UnmatchedVoice::FirstListed;
};

struct SpeechEngineTable {
    std::array<SpeechEngineRow, 7> rows;  // by TtsEngineKind
    // The local runtime before a `Sidecar` request: prepared for the model when a voice
    // preview of a runtime-hosted provider asks, else checked and started.
    RuntimeStep prepare_runtime_provider;
    RuntimeStep check_runtime_available;

    const SpeechEngineRow& row(TtsEngineKind engine) const {
        return rows[static_cast<std::size_t>(engine)];
    }
    SpeechEngineRow& row(TtsEngineKind engine) { return rows[static_cast<std::size_t>(engine)]; }
};

// Every engine of speech output, by its kind. `events` hears how the preparations go (an
// environment being built); none: nobody does.
SpeechEngineTable speech_engine_table(std::shared_ptr<platform::EventSink> events = nullptr);

// The engine's voice from its list (none without one); the list's error is the result's.
std::expected<std::optional<VoiceInfo>, std::string> resolve_engine_voice(
    const SpeechEngineTable& engines, const settings::AppSettings& settings, TtsEngineKind engine,
    const std::optional<std::string>& locale, const std::optional<std::string>& voice_id);

}  // namespace wim_dax::tts
