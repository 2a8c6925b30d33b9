/*
 * Asks the sound server what can be recorded and returns the answer as JSON text. The reply starts
 * out as "not supported" with empty lists, and is filled in only when the connection and both
 * queries succeed, so a partial answer never shows.
 */
#include "platform/native_bridge/meeting_capture/meeting_capabilities.h"

#include <unistd.h>

#include <set>

#include <nlohmann/json.hpp>

#include "platform/audio/pulse_connection.h"
#include "platform/native_bridge/meeting_capture/pulse_capture_backend.h"

namespace wim_dax::platform::native_bridge {
namespace {

using nlohmann::json;

std::string bundle_id_of(const audio::PulseSinkInput& input) {
    return !input.application_id.empty() ? input.application_id : input.process_binary;
}

json applications(const std::vector<audio::PulseSinkInput>& inputs) {
    json listed = json::array();
    // Starting with this process's own id lets the one duplicate test below leave out its playback
    // too. With inputs from processes 0, 812 and 812, a single entry for 812 is listed, named
    // after its first input.
    std::set<std::int32_t> seen = {static_cast<std::int32_t>(::getpid())};
    for (const auto& input : inputs) {
        if (input.process_id <= 0 || !seen.insert(input.process_id).second) {
            continue;
        }
        listed.push_back(
            json{{"id", input.process_id},
                 {"name", input.application_name.empty() ? "Application" : input.application_name},
                 {"bundle_id", bundle_id_of(input)}});
    }
    return listed;
}

json microphones(const std::vector<audio::PulseDeviceInfo>& sources) {
    json listed = json::array();
    for (const auto& source : sources) {
        // A monitor source carries what a sink plays, so it is no microphone.
        if (!source.monitor) {
            listed.push_back(json{{"id", source.name}, {"name", source.description}});
        }
    }
    return listed;
}

}  // namespace

std::string meeting_capabilities_text() {
    json capabilities = {{"supported", false},
                         {"screen_permission", true},
                         {"microphone_permission", true},
                         {"applications", json::array()},
                         {"microphones", json::array()}};
    if (auto connection = audio::PulseConnection::connect(kMeetingClientName)) {
        const auto inputs = (*connection)->sink_inputs();
        const auto sources = (*connection)->list(audio::PulseDeviceKind::Source);
        if (inputs && sources) {
            capabilities["supported"] = true;
            capabilities["applications"] = applications(*inputs);
            capabilities["microphones"] = microphones(*sources);
        }
    }
    // Names come from other programs and may hold invalid UTF-8. The replace handler substitutes
    // such bytes where dump would otherwise throw.
    return capabilities.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace wim_dax::platform::native_bridge
