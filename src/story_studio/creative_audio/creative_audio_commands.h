#pragma once

// The creative-audio model commands of the pages: the catalogue, deletion, downloads with their
// cancellation, and the Stable Audio 3 status and preparation.

#include <expected>
#include <string>
#include <vector>

#include "platform/bridge/command_dispatcher.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"
#include "story_studio/creative_audio/creative_audio_services.h"

namespace wim_dax::story_studio::creative_audio {

// When the stored selection names `model_id`: removes it, stores the settings and emits
// `creative-audio-selection-changed` with "".
void clear_creative_audio_selection_if(const CreativeAudioServices& services,
                                       const std::string& model_id);

// Removes the model's own files (the local copy only) and answers its descriptor afterwards.
std::expected<CreativeAudioModelDescriptor, std::string> delete_creative_audio_model(
    const CreativeAudioServices& services, const std::string& model_id);

// Raises the download's cancel flag and emits "cancelling"; an id not downloading is ignored.
void cancel_creative_audio_model_download(const CreativeAudioServices& services,
                                          const std::string& model_id);

// `services` must outlive the dispatcher's use.
std::expected<void, std::string> register_creative_audio_commands(
    platform::CommandDispatcher& dispatcher, const CreativeAudioServices& services);

}  // namespace wim_dax::story_studio::creative_audio
