#pragma once

// The audio facility of the platform: devices, input and output streams, and the volume and mute
// of the output. The sound server implements it for the desktop; the headless form is scripted
// by tests and serves when no sound server runs.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::platform::audio {

enum class SampleFormat { I8, I16, I24, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I8", "I16", ... "F64".
std::string_view sample_format_name(SampleFormat format);

// Bytes of one sample; 3 for the packed I24.
std::size_t sample_format_bytes(SampleFormat format);

struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    SampleFormat format = SampleFormat::F32;
    bool operator==(const StreamConfig&) const = default;
};

// Rates from `min_rate` to `max_rate`, both included.
struct ConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    SampleFormat format = SampleFormat::F32;
};

// What a stream is opened on; the host knows what the value means.
struct DeviceId {
    std::string value;
    bool operator==(const DeviceId&) const = default;
};

// The facility's texts for a device that went away and for every other failure.
inline constexpr std::string_view kDeviceGoneText =
    "The requested device is no longer available. For example, it has been unplugged.";
std::string backend_error_text(std::string_view description);

// Interleaved samples in the stream's format, native byte order.
using InputDataCallback = std::move_only_function<void(std::span<const std::byte>)>;
// Fills interleaved float samples of the stream's channel count.
using OutputDataCallback = std::move_only_function<void(std::span<float>)>;
using StreamErrorCallback = std::move_only_function<void(std::string)>;

// A built stream. Callbacks run on the host's audio thread and must not call into the host.
// Destroying the stream stops it and frees the device; no callback runs afterwards.
class Stream {
public:
    virtual ~Stream() = default;
    virtual std::expected<void, std::string> play() = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;

    // Every device, in a stable order.
    virtual std::expected<std::vector<DeviceId>, std::string> devices() = 0;
    virtual std::optional<DeviceId> default_input_device() = 0;
    virtual std::optional<DeviceId> default_output_device() = 0;
    virtual std::expected<std::string, std::string> device_name(const DeviceId& device) = 0;

    // Empty for a device that cannot record (or play).
    virtual std::expected<std::vector<ConfigRange>, std::string> supported_input_configs(
        const DeviceId& device) = 0;
    virtual std::expected<std::vector<ConfigRange>, std::string> supported_output_configs(
        const DeviceId& device) = 0;
    virtual std::expected<StreamConfig, std::string> default_input_config(
        const DeviceId& device) = 0;
    virtual std::expected<StreamConfig, std::string> default_output_config(
        const DeviceId& device) = 0;

    virtual std::expected<std::unique_ptr<Stream>, std::string> build_input_stream(
        const DeviceId& device, const StreamConfig& config, InputDataCallback on_data,
        StreamErrorCallback on_error) = 0;
    // Output streams are always fed float samples; the host converts them to the config's
    // format.
    virtual std::expected<std::unique_ptr<Stream>, std::string> build_output_stream(
        const DeviceId& device, const StreamConfig& config, OutputDataCallback on_data,
        StreamErrorCallback on_error) = 0;

    // Volume of the output devices as a scalar from 0 to 1 (1 is the device's nominal full
    // volume), by element: 0 is the device's master volume, 1, 2, ... its channels.
    virtual std::optional<std::uint32_t> default_output_volume_device() = 0;
    virtual bool has_volume_element(std::uint32_t device, std::uint32_t element) = 0;
    virtual std::expected<float, std::string> volume_scalar(std::uint32_t device,
                                                            std::uint32_t element) = 0;
    virtual std::expected<void, std::string> set_volume_scalar(std::uint32_t device,
                                                               std::uint32_t element,
                                                               float value) = 0;

    // Mute of the default output device.
    virtual std::expected<bool, std::string> output_muted() = 0;
    virtual std::expected<void, std::string> set_output_muted(bool muted) = 0;
};

}  // namespace wim_dax::platform::audio
