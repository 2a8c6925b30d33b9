#pragma once

// One speak request turned into sound: the preset, engine, voice and chunks are settled on the
// speak command thread, then "tts-speak-chunks" renders and plays the chunks one by one.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads/channel.h"
#include "tts/speak_request.h"
#include "tts/speech/speech_plan.h"
#include "tts/speech/tts_manager.h"

namespace wim_dax::tts {

using SpeakResult = std::expected<void, std::string>;

struct PlaybackJob {
    ChunkJob chunks;
    std::optional<std::string> output_device;
    threads::Sender<SpeakResult> result;
    float volume = 1.0f;
};

// Blocks until the text was spoken, stopped or failed.
SpeakResult handle_speak_request(const SpeakRequest& request,
                                 const std::shared_ptr<TtsManager>& manager);

// Renders and plays each chunk in turn until the last, an error or the stop flag; sends the
// outcome on the job's channel.
void play_speech_chunks(PlaybackJob job);

}  // namespace wim_dax::tts
