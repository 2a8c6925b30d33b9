#pragma once

// Where each speech-analysis model lies on disk, which files make it complete, and the refresh
// of a catalogue entry against the disk and the state of the runtimes.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history/speech_analysis_services.h"

namespace wim_dax::speech_analysis {

// The mlx-audio environment's version text, which that environment's set-up writes.
extern const std::string_view kMlxAudioRuntimeText;

// A model shared with dictation: its shared folder; any other: the speech-analysis models
// folder joined with the id.
std::expected<std::filesystem::path, std::string> resolve_speech_analysis_model_dir(
    std::string_view model_id);

// What the folder lacks for the model to be complete, in table order; empty when complete.
std::vector<std::string> missing_speech_analysis_model_files(std::string_view model_id,
                                                             const std::filesystem::path& dir);

// Whether `mlx-audio-venv` under the data folder has its interpreter and the current marker.
bool mlx_audio_runtime_ready(const std::filesystem::path& data_dir);

// The entry with `installed`, `local_path`, `storage_location` and `readiness` brought up to
// date; every resolution error counts as not present.
history::SpeechAnalysisModelDescriptor resolve_speech_analysis_model_paths(
    history::SpeechAnalysisModelDescriptor descriptor);

}  // namespace wim_dax::speech_analysis
