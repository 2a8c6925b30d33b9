#pragma once

// The creative-audio model commands of the pages: the catalogue, deletion, and the running
// downloads with their cancellation.

#include <expected>
#include <string>
#include <vector>

#include "platform/bridge/command_dispatcher.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_service.h"
#include "story_studio/creative_audio/creative_audio_catalog.h"

namespace wim_dax::story_studio::creative_audio {

struct CreativeAudioServices {
    settings::SettingsService& settings;
    platform::EventSink& events;  // to every window
};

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
