#pragma once

// The LFM2.5 Audio model: four GGUF files and a runner program unpacked on first use from the
// zip beside them, run once per chunk with one of four built-in speakers.

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tts/engine_checks.h"

namespace wim_dax::tts {

struct LfmAudioModel {
    std::filesystem::path model_dir;
    std::string quant = "Q4_0";
};

// The model when its language model file is in the store; the other files are not checked.
std::optional<LfmAudioModel> lfm_audio_model_files();

// 0 US female, 1 US male, 2 UK female, 3 UK male, from the letters and digits of the id.
int lfm_speaker_index(const std::optional<std::string>& voice_id);

// Unpacks `runner/` when its program is missing (one caller at a time), then runs it to
// `output`. A stop kills the runner and answers "Story rendering was cancelled.".
std::expected<void, std::string> run_lfm_audio_tts(const LfmAudioModel& model,
                                                   std::string_view text,
                                                   const std::filesystem::path& output, int speaker,
                                                   const std::atomic<bool>& stop);

// A WAV in the temporary folder that the caller plays and deletes.
std::expected<std::filesystem::path, std::string> render_lfm_audio(
    std::string_view text, const LfmAudioModel& model, const std::optional<std::string>& voice_id,
    const std::atomic<bool>& stop);

}  // namespace wim_dax::tts
