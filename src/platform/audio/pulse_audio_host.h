#pragma once

// The audio facility over the PulseAudio protocol, which PipeWire desktops serve as well.
// Devices are the server's sinks (output) followed by its sources (input), each in the server's
// order; monitor sources are left out, since they are not microphones. A device's name is its
// description. The server resamples and converts, so every device takes any rate in the
// formats F32, I16, I32 and U8. Volume devices are sink indices; element 0 is the sink's
// overall volume (its loudest channel, the balance kept) and 1, 2, ... its channels.

#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/audio_host.h"

namespace wim_dax::platform::audio {

class PulseConnection;

class PulseAudioHost : public AudioHost {
public:
    // Connects at first use and again after the server went away; never starts a server.
    explicit PulseAudioHost(std::string application_name = "Wim Dax");
    ~PulseAudioHost() override;

    std::expected<std::vector<DeviceId>, std::string> devices() override;
    std::optional<DeviceId> default_input_device() override;
    std::optional<DeviceId> default_output_device() override;
    std::expected<std::string, std::string> device_name(const DeviceId& device) override;
    std::expected<std::vector<ConfigRange>, std::string> supported_input_configs(
        const DeviceId& device) override;
    std::expected<std::vector<ConfigRange>, std::string> supported_output_configs(
        const DeviceId& device) override;
    std::expected<StreamConfig, std::string> default_input_config(const DeviceId& device) override;
    std::expected<StreamConfig, std::string> default_output_config(const DeviceId& device) override;
    std::expected<std::unique_ptr<Stream>, std::string> build_input_stream(
        const DeviceId& device, const StreamConfig& config, InputDataCallback on_data,
        StreamErrorCallback on_error) override;
    std::expected<std::unique_ptr<Stream>, std::string> build_output_stream(
        const DeviceId& device, const StreamConfig& config, OutputDataCallback on_data,
        StreamErrorCallback on_error) override;
    std::optional<std::uint32_t> default_output_volume_device() override;
    bool has_volume_element(std::uint32_t device, std::uint32_t element) override;
    std::expected<float, std::string> volume_scalar(std::uint32_t device,
                                                    std::uint32_t element) override;
    std::expected<void, std::string> set_volume_scalar(std::uint32_t device, std::uint32_t element,
                                                       float value) override;
    std::expected<bool, std::string> output_muted() override;
    std::expected<void, std::string> set_output_muted(bool muted) override;

private:
    std::expected<std::shared_ptr<PulseConnection>, std::string> connection();

    std::string application_name_;
    std::mutex mutex_;
    std::shared_ptr<PulseConnection> connection_;
};

}  // namespace wim_dax::platform::audio
