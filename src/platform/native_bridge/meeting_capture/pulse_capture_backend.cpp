/*
 * Asks the sound server which playback streams can be recorded and hands the connection it opened
 * on to the later steps. The connection travels inside the returned content, so the microphone
 * check and the capture stream made from that content use it instead of opening another.
 */
#include "platform/native_bridge/meeting_capture/pulse_capture_backend.h"

#include <map>

#include "platform/native_bridge/meeting_capture/pulse_capture_stream.h"

namespace wim_dax::platform::native_bridge {

std::expected<CaptureContent, std::string> PulseCaptureBackend::query_content() {
    auto connection = audio::PulseConnection::connect(kMeetingClientName);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    const auto inputs = (*connection)->sink_inputs();
    const auto sinks = (*connection)->list(audio::PulseDeviceKind::Sink);
    if (!inputs || !sinks) {
        return std::unexpected(inputs ? sinks.error() : inputs.error());
    }
    // A playback stream names its sink only by index; this map leads from there to the monitor
    // source that hears the sink.
    std::map<std::uint32_t, std::string> monitors;
    for (const auto& sink : *sinks) {
        monitors[sink.index] = sink.monitor_source;
    }
    CaptureContent content{.connection = std::move(*connection)};
    for (const auto& input : *inputs) {
        const auto monitor = monitors.find(input.sink);
        // A stream with no positive process id, or on a sink missing from the list, is skipped. A
        // program with two playback streams gives two entries with the same process id.
        if (input.process_id > 0 && monitor != monitors.end()) {
            content.applications.push_back({.process_id = input.process_id,
                                            .sink_input = input.index,
                                            .monitor_source = monitor->second});
        }
    }
    return content;
}

std::expected<bool, std::string> PulseCaptureBackend::has_source(const CaptureContent& content,
                                                                 const std::string& microphone) {
    const auto source = content.connection->find(audio::PulseDeviceKind::Source, microphone);
    if (!source) {
        return std::unexpected(source.error());
    }
    return source->has_value();
}

std::unique_ptr<CaptureStream> PulseCaptureBackend::make_stream(
    const CaptureContent& content, std::vector<CaptureTrackPlan> tracks,
    std::shared_ptr<CaptureEvents> events) {
    return make_pulse_capture_stream(content.connection, std::move(tracks), std::move(events));
}

}  // namespace wim_dax::platform::native_bridge
