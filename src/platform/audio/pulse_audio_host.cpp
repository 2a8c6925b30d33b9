/*
 * Answers each AudioHost question by asking a PulseAudio server afresh; no device data is kept
 * between calls, just the connection. Methods get that connection from connection(), turn a device
 * id or sink index into a Located snapshot with locate or sink_with_element, then read the
 * snapshot or send a change over the connection it carries. A lost server and a missing device
 * both surface as an error, an empty optional or false, whichever the return type allows. The
 * mutex covers the choice of connection, not the queries that follow, so a device may vanish
 * between two steps of one method.
 */
#include "platform/audio/pulse_audio_host.h"

#include <cmath>

#include "platform/audio/pulse_connection.h"
#include "platform/audio/pulse_stream.h"

namespace wim_dax::platform::audio {
namespace {

// Sinks and sources are looked up by name through separate server calls, so the id has to carry
// the kind. device_id writes these prefixes and locate strips them; both must change together, and
// ids stored by callers change with them.
constexpr std::string_view kSinkPrefix = "sink:";
constexpr std::string_view kSourcePrefix = "source:";

DeviceId device_id(PulseDeviceKind kind, const std::string& name) {
    return {std::string(kind == PulseDeviceKind::Sink ? kSinkPrefix : kSourcePrefix) + name};
}

// A device as it was when asked, with the connection that found it. Holding the shared pointer
// keeps that connection alive for a follow-up change or stream, even if connection() has since
// replaced it.
struct Located {
    std::shared_ptr<PulseConnection> connection;
    PulseDeviceKind kind = PulseDeviceKind::Sink;
    PulseDeviceInfo info;
};

// A device that is not there (any more) reads as gone, like an unplugged one.
std::expected<Located, std::string> locate(
    std::expected<std::shared_ptr<PulseConnection>, std::string> pulse, const DeviceId& device) {
    // Taking the result of connection() whole lets callers nest the two calls; a failed connection
    // is passed on here.
    if (!pulse) {
        return std::unexpected(pulse.error());
    }
    const std::string_view value = device.value;
    PulseDeviceKind kind = PulseDeviceKind::Sink;
    std::string_view name;
    // "source:mic" gives the kind Source and the name "mic". An id with neither prefix cannot have
    // come from device_id and reads as gone, without asking the server.
    if (value.starts_with(kSinkPrefix)) {
        name = value.substr(kSinkPrefix.size());
    } else if (value.starts_with(kSourcePrefix)) {
        kind = PulseDeviceKind::Source;
        name = value.substr(kSourcePrefix.size());
    } else {
        return std::unexpected(std::string(kDeviceGoneText));
    }
    auto info = (*pulse)->find(kind, std::string(name));
    if (!info) {
        return std::unexpected(info.error());
    }
    // The outer result is the query's, the inner optional tells whether the server knows the name.
    if (!*info) {
        return std::unexpected(std::string(kDeviceGoneText));
    }
    return Located{std::move(*pulse), kind, std::move(**info)};
}

// Maps by container size and type, dropping byte order. Samples of 24 bits in a 32-bit word count
// as I32, while packed 24-bit ones are I24. The default takes 16-bit samples and also the formats
// with no counterpart here, such as A-law.
SampleFormat sample_format(pa_sample_format_t format) {
    switch (format) {
        case PA_SAMPLE_U8:
            return SampleFormat::U8;
        case PA_SAMPLE_S24LE:
        case PA_SAMPLE_S24BE:
            return SampleFormat::I24;
        case PA_SAMPLE_S32LE:
        case PA_SAMPLE_S32BE:
        case PA_SAMPLE_S24_32LE:
        case PA_SAMPLE_S24_32BE:
            return SampleFormat::I32;
        case PA_SAMPLE_FLOAT32LE:
        case PA_SAMPLE_FLOAT32BE:
            return SampleFormat::F32;
        default:
            return SampleFormat::I16;
    }
}

StreamConfig native_config(const PulseDeviceInfo& info) {
    return {info.spec.channels, info.spec.rate, sample_format(info.spec.format)};
}

// The server converts between rates and formats, so every rate it can run is offered.
std::vector<ConfigRange> converted_ranges(const PulseDeviceInfo& info) {
    std::vector<ConfigRange> ranges;
    for (const auto format :
         {SampleFormat::F32, SampleFormat::I16, SampleFormat::I32, SampleFormat::U8}) {
        ranges.push_back({info.spec.channels, 1, PA_RATE_MAX, format});
    }
    return ranges;
}

// PA_VOLUME_NORM, 65536, is 1.0: a volume of 32768 gives 0.5. Amplified sinks give more than 1.0,
// as 98304 gives 1.5.
float scalar(pa_volume_t volume) {
    return static_cast<float>(volume) / static_cast<float>(PA_VOLUME_NORM);
}

// A source offers only input configurations and a sink only output ones.
std::expected<std::vector<ConfigRange>, std::string> configs_of(
    std::expected<Located, std::string> found, PulseDeviceKind kind) {
    if (!found) {
        return std::unexpected(found.error());
    }
    // Asking a microphone for output formats is a valid question with an empty answer, whereas
    // default_config_of has no empty value to return and fails instead.
    if (found->kind != kind) {
        return std::vector<ConfigRange>{};
    }
    return converted_ranges(found->info);
}

std::expected<StreamConfig, std::string> default_config_of(
    std::expected<Located, std::string> found, PulseDeviceKind kind) {
    if (!found) {
        return std::unexpected(found.error());
    }
    if (found->kind != kind) {
        return std::unexpected("The requested stream type is not supported by the device.");
    }
    return native_config(found->info);
}

// No server, a failed query and an unset default all give none, so callers cannot tell them apart.
// The name is not checked against the device list.
std::optional<DeviceId> default_device_of(
    std::expected<std::shared_ptr<PulseConnection>, std::string> pulse, PulseDeviceKind kind) {
    if (!pulse) {
        return std::nullopt;
    }
    const auto defaults = (*pulse)->server_defaults();
    if (!defaults) {
        return std::nullopt;
    }
    const std::string& name = kind == PulseDeviceKind::Sink ? defaults->sink : defaults->source;
    if (name.empty()) {
        return std::nullopt;
    }
    return device_id(kind, name);
}

// The sink with that index, when it has the volume element.
std::expected<Located, std::string> sink_with_element(
    std::expected<std::shared_ptr<PulseConnection>, std::string> pulse, std::uint32_t device,
    std::uint32_t element) {
    if (!pulse) {
        return std::unexpected(pulse.error());
    }
    auto sink = (*pulse)->find_sink(device);
    if (!sink) {
        return std::unexpected(sink.error());
    }
    // Element 0 is the whole sink and channels count from 1, so a stereo sink accepts 0, 1 and 2
    // and rejects 3. This bound is what keeps `values[element - 1]` within the channels in use for
    // the callers below.
    if (!*sink || element > (*sink)->volume.channels) {
        return std::unexpected(std::string(kDeviceGoneText));
    }
    return Located{std::move(*pulse), PulseDeviceKind::Sink, std::move(**sink)};
}

// The inverse of scalar: 0.5 becomes 32768, and 1.5 becomes 98304, since the limit is
// PA_VOLUME_MAX and not full volume. Clamping happens in double, before the cast, because
// converting a negative or too large value to an unsigned integer is undefined; -0.1 ends as 0.
pa_volume_t pulse_volume(float value) {
    const double scaled = std::round(static_cast<double>(value) * PA_VOLUME_NORM);
    return static_cast<pa_volume_t>(std::clamp(scaled, 0.0, static_cast<double>(PA_VOLUME_MAX)));
}

}  // namespace

PulseAudioHost::PulseAudioHost(std::string application_name)
    : application_name_(std::move(application_name)) {}

PulseAudioHost::~PulseAudioHost() = default;

std::expected<std::shared_ptr<PulseConnection>, std::string> PulseAudioHost::connection() {
    // Held through the connect as well, so threads that find the connection dead wait for one new
    // connection instead of opening several.
    std::lock_guard lock(mutex_);
    if (connection_ && connection_->alive()) {
        return connection_;
    }
    auto made = PulseConnection::connect(application_name_);
    if (!made) {
        // Drops the dead connection; the next call tries again. Holders of the old pointer keep it
        // until they let go.
        connection_.reset();
        return std::unexpected(made.error());
    }
    connection_ = *made;
    return connection_;
}

std::expected<std::vector<DeviceId>, std::string> PulseAudioHost::devices() {
    auto pulse = connection();
    if (!pulse) {
        return std::unexpected(pulse.error());
    }
    std::vector<DeviceId> ids;
    for (const auto kind : {PulseDeviceKind::Sink, PulseDeviceKind::Source}) {
        auto listed = (*pulse)->list(kind);
        // One failed listing fails the whole call, so a caller never mistakes a partial list for
        // the full one.
        if (!listed) {
            return std::unexpected(listed.error());
        }
        for (const auto& info : *listed) {
            // Monitors are left out of this listing alone; locate still resolves an id that names
            // one.
            if (!info.monitor) {
                ids.push_back(device_id(kind, info.name));
            }
        }
    }
    return ids;
}

std::optional<DeviceId> PulseAudioHost::default_input_device() {
    return default_device_of(connection(), PulseDeviceKind::Source);
}

std::optional<DeviceId> PulseAudioHost::default_output_device() {
    return default_device_of(connection(), PulseDeviceKind::Sink);
}

std::expected<std::string, std::string> PulseAudioHost::device_name(const DeviceId& device) {
    auto found = locate(connection(), device);
    if (!found) {
        return std::unexpected(found.error());
    }
    // The server may have no description, which arrives as an empty string; the internal name is
    // then the best label left.
    return found->info.description.empty() ? found->info.name : found->info.description;
}

std::expected<std::vector<ConfigRange>, std::string> PulseAudioHost::supported_input_configs(
    const DeviceId& device) {
    return configs_of(locate(connection(), device), PulseDeviceKind::Source);
}

std::expected<std::vector<ConfigRange>, std::string> PulseAudioHost::supported_output_configs(
    const DeviceId& device) {
    return configs_of(locate(connection(), device), PulseDeviceKind::Sink);
}

std::expected<StreamConfig, std::string> PulseAudioHost::default_input_config(
    const DeviceId& device) {
    return default_config_of(locate(connection(), device), PulseDeviceKind::Source);
}

std::expected<StreamConfig, std::string> PulseAudioHost::default_output_config(
    const DeviceId& device) {
    return default_config_of(locate(connection(), device), PulseDeviceKind::Sink);
}

std::expected<std::unique_ptr<Stream>, std::string> PulseAudioHost::build_input_stream(
    const DeviceId& device, const StreamConfig& config, InputDataCallback on_data,
    StreamErrorCallback on_error) {
    // Looks the device up first, so a missing one is reported as gone before a stream is made. The
    // config is handed on as given, without a check against the offered ranges.
    auto found = locate(connection(), device);
    if (!found) {
        return std::unexpected(found.error());
    }
    return make_pulse_record_stream(found->connection, found->info.name, config, std::move(on_data),
                                    std::move(on_error));
}

std::expected<std::unique_ptr<Stream>, std::string> PulseAudioHost::build_output_stream(
    const DeviceId& device, const StreamConfig& config, OutputDataCallback on_data,
    StreamErrorCallback on_error) {
    auto found = locate(connection(), device);
    if (!found) {
        return std::unexpected(found.error());
    }
    return make_pulse_playback_stream(found->connection, found->info.name, config,
                                      std::move(on_data), std::move(on_error));
}

// Volume calls address sinks by index while the defaults come as names, so the default is looked
// up to learn its index.
std::optional<std::uint32_t> PulseAudioHost::default_output_volume_device() {
    const auto sink = default_output_device();
    if (!sink) {
        return std::nullopt;
    }
    auto found = locate(connection(), *sink);
    if (!found) {
        return std::nullopt;
    }
    return found->info.index;
}

// A lost server or a failed query also reads as false.
bool PulseAudioHost::has_volume_element(std::uint32_t device, std::uint32_t element) {
    return sink_with_element(connection(), device, element).has_value();
}

std::expected<float, std::string> PulseAudioHost::volume_scalar(std::uint32_t device,
                                                                std::uint32_t element) {
    const auto sink = sink_with_element(connection(), device, element);
    if (!sink) {
        return std::unexpected(sink.error());
    }
    const pa_cvolume& volume = sink->info.volume;
    // The loudest channel stands for the whole sink, matching how set_volume_scalar scales it:
    // channels at 65536 and 32768 read as 1.0.
    return scalar(element == 0 ? pa_cvolume_max(&volume) : volume.values[element - 1]);
}

std::expected<void, std::string> PulseAudioHost::set_volume_scalar(std::uint32_t device,
                                                                   std::uint32_t element,
                                                                   float value) {
    const auto sink = sink_with_element(connection(), device, element);
    if (!sink) {
        return std::unexpected(sink.error());
    }
    // The server takes the volumes of all channels at once, so a change to one starts from a copy
    // of the current set.
    pa_cvolume volume = sink->info.volume;
    if (element == 0) {
        // Scaling sets the loudest channel to the value and keeps the ratios: 65536 and 32768 set
        // to 0.5 become 32768 and 16384. When all channels are at zero there is no ratio to keep,
        // and they all get the value.
        pa_cvolume_scale(&volume, pulse_volume(value));
    } else {
        volume.values[element - 1] = pulse_volume(value);
    }
    return sink->connection->set_sink_volume(device, volume);
}

std::expected<bool, std::string> PulseAudioHost::output_muted() {
    const auto sink = default_output_device();
    if (!sink) {
        return std::unexpected(std::string(kDeviceGoneText));
    }
    const auto found = locate(connection(), *sink);
    if (!found) {
        return std::unexpected(found.error());
    }
    return found->info.muted;
}

// The default sink is resolved anew on each call, so the change lands on whichever sink is the
// default at that moment.
std::expected<void, std::string> PulseAudioHost::set_output_muted(bool muted) {
    const auto sink = default_output_device();
    if (!sink) {
        return std::unexpected(std::string(kDeviceGoneText));
    }
    auto found = locate(connection(), *sink);
    if (!found) {
        return std::unexpected(found.error());
    }
    return found->connection->set_sink_mute(found->info.name, muted);
}

}  // namespace wim_dax::platform::audio
