#pragma once

// The two generator command lines: Stable Audio 3 on its own runtime, and MusicGen or
// AudioLDM 2 through the generation script on the speech runtime's Python.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "models/download_progress.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/story_sound_mode.h"

namespace wim_dax::story_studio::creative_audio {

struct GenerationRequest {
    std::string prompt;  // trimmed by the caller, passed unchanged
    StorySoundMode mode = StorySoundMode::Sfx;
    std::uint32_t seconds = 0;
    std::uint32_t seed = 0;
    std::filesystem::path output;
    models::CancelFlag cancel;
};

// `.venv/bin/python` under the folder; not tested for existence.
std::filesystem::path venv_python_path(const std::filesystem::path& dir);

std::expected<void, std::string> run_stable_audio3(const std::filesystem::path& runtime_dir,
                                                   const GenerationRequest& request);

// `label` names the model in the messages ("MusicGen Small failed: ...").
std::expected<void, std::string> run_hf_text_to_audio(const HfCreativeAudioSpec& spec,
                                                      std::string_view label,
                                                      const std::filesystem::path& model_path,
                                                      const GenerationRequest& request);

}  // namespace wim_dax::story_studio::creative_audio
