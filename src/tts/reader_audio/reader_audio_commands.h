#pragma once

// The Reader audio commands of the pages: synthesizing and playing a unit, preparing a document
// and its cache status, and the WAV and audiobook exports.

#include <expected>
#include <string>

#include "platform/bridge/command_dispatcher.h"
#include "tts/reader_audio/reader_audio_services.h"

namespace wim_dax::tts::reader_audio {

// `services` must outlive the dispatcher's use of the commands.
std::expected<void, std::string> register_reader_audio_commands(
    platform::CommandDispatcher& dispatcher, const ReaderAudioServices& services);

}  // namespace wim_dax::tts::reader_audio
