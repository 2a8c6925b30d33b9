#pragma once

// The Qwen3 Native engine: a downloaded runtime of two programs, "tts" and "voice_clone",
// and the Qwen3 0.6B Base model, run once per chunk; the selected voice profile is cloned.

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/download_progress.h"
#include "settings/settings_types.h"
#include "tts/engine_voices.h"
#include "tts/packs/qwen3_native_models.h"
#include "tts/packs/tts_archive_download.h"
#include "tts/voice_profiles.h"

namespace wim_dax::tts {

struct Qwen3NativePlan {
    std::filesystem::path runtime_dir;
    std::filesystem::path model_dir;
    std::string language;  // "english" or "chinese"
    std::optional<VoiceCloneReference> clone;
};

// `<TTS models>/runtime/qwen3-linux-x64`, else below the TTS store.
std::filesystem::path qwen3_runtime_dir();

// The runtime archive's sources (the mirror, then WIM_DAX_QWEN3_RUNTIME_URL or the build's
// release address), each with the expected digest of the build or WIM_DAX_QWEN3_RUNTIME_SHA256;
// none without a digest, since the archive holds programs.
std::vector<TtsDownloadCandidate> qwen3_runtime_candidates();

// None without a selected profile; the error names what keeps the profile from this model.
std::expected<std::optional<VoiceCloneReference>, std::string> check_qwen3_voice_clone(
    const settings::AppSettings& settings, std::string_view model_id);

// "chinese" for a "zh" locale, else "english".
std::string qwen3_language_word(const std::optional<std::string>& locale);

// Downloads the runtime when its "tts" program is missing.
std::expected<Qwen3NativePlan, std::string> prepare_qwen3_native(
    const settings::AppSettings& settings, const std::optional<std::string>& locale,
    const std::optional<VoiceInfo>& voice, const models::CancelFlag& cancel);

// The program's arguments after itself.
std::vector<std::string> qwen3_arguments(std::string_view text, const Qwen3NativePlan& plan);

// A WAV in the temporary folder that the caller plays and deletes; a stop kills the program.
std::expected<std::filesystem::path, std::string> render_qwen3_wav(std::string_view text,
                                                                   const Qwen3NativePlan& plan,
                                                                   const std::atomic<bool>& stop);

}  // namespace wim_dax::tts
