#pragma once

// Bringing one catalogue model to the installed state: its runtime, then its weights. Each
// download runs on a thread of its own; downloads of different models work one at a time.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "models/download_progress.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/creative_audio_services.h"

namespace wim_dax::story_studio::creative_audio {

inline constexpr std::string_view kDownloadThreadName = "download-creative-audio-model";
inline constexpr std::string_view kSpeechRuntimeArchive =
    "resources/tts-runtime/speech-runtime-linux-x64.tar.gz";
inline constexpr std::string_view kHfGenerateScriptResource =
    "resources/python/creative_audio_hf_generate.py";

// Starts the download thread and waits for its answer.
std::expected<CreativeAudioModelDescriptor, std::string> run_creative_audio_model_download(
    const CreativeAudioServices& services, const std::string& model_id);

// The download job itself, on the calling thread.
std::expected<CreativeAudioModelDescriptor, std::string> perform_creative_audio_model_download(
    const CreativeAudioServices& services, const std::string& model_id);

// Unpacks the bundled speech runtime unless one is there, and installs the generation script.
std::expected<void, std::string> prepare_hf_creative_runtime(const models::CancelFlag& cancel);

// False when an excluded pattern ("**/name" matches "name" and ".../name") names the file.
bool hf_snapshot_file_allowed(const std::vector<std::string_view>& excluded, std::string_view file);

// The folder beside the model folder that a snapshot fills before it is moved in place.
std::filesystem::path hf_weights_staging_dir(const std::filesystem::path& model_dir,
                                             std::string_view model_id, std::string_view repo_id);

}  // namespace wim_dax::story_studio::creative_audio
