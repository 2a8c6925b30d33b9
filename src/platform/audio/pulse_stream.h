#pragma once

// A record or playback stream on the sound server, connected corked and bound to its device:
// when the device goes away the stream fails instead of moving to another one.

#include <expected>
#include <memory>
#include <string>

#include "platform/audio/audio_host.h"
#include "platform/audio/pulse_connection.h"

namespace wim_dax::platform::audio {

std::expected<std::unique_ptr<Stream>, std::string> make_pulse_record_stream(
    std::shared_ptr<PulseConnection> connection, const std::string& source,
    const StreamConfig& config, InputDataCallback on_data, StreamErrorCallback on_error);

std::expected<std::unique_ptr<Stream>, std::string> make_pulse_playback_stream(
    std::shared_ptr<PulseConnection> connection, const std::string& sink,
    const StreamConfig& config, OutputDataCallback on_data, StreamErrorCallback on_error);

}  // namespace wim_dax::platform::audio
