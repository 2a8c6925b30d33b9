#pragma once

// The audio facility without a sound server: devices, formats, failures and volumes are
// scripted, input buffers are pushed by the caller, and output streams are pulled by a thread
// of their own at a chosen speed. Tests drive it; with no devices it is also what runs when no
// sound server is present.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/audio_host.h"

namespace wim_dax::platform::audio {

struct HeadlessDevice {
    DeviceId id;
    std::optional<std::string> name;  // none: the name cannot be read
    std::expected<std::vector<ConfigRange>, std::string> input_ranges = std::vector<ConfigRange>{};
    std::expected<std::vector<ConfigRange>, std::string> output_ranges = std::vector<ConfigRange>{};
    std::expected<StreamConfig, std::string> default_input = StreamConfig{1, 48000};
    std::expected<StreamConfig, std::string> default_output = StreamConfig{2, 48000};
    std::optional<std::string> build_error;
    std::optional<std::string> start_error;
};

// A microphone whose one range covers 8 to 48 kHz in the config's format and channel count,
// and whose default configuration is `config`.
HeadlessDevice headless_microphone(std::string id, std::string name,
                                   StreamConfig config = {1, 48000, SampleFormat::F32});
// An output device with that default configuration.
HeadlessDevice headless_speaker(std::string id, std::string name,
                                StreamConfig config = {2, 48000, SampleFormat::F32});

class HeadlessAudioHost : public AudioHost {
public:
    HeadlessAudioHost();
    ~HeadlessAudioHost() override;

    // Devices
    void add_device(HeadlessDevice device);
    // Removes the device; its running streams stop and report the device-gone error.
    void remove_device(const DeviceId& device);
    void set_default_input(std::optional<DeviceId> device);
    void set_default_output(std::optional<DeviceId> device);
    // Makes `devices()` fail with this text (none: succeed again).
    void fail_enumeration(std::optional<std::string> error);
    // Every running stream of the device reports this error and keeps running.
    void fail_streams(const DeviceId& device, std::string text);

    // Input: one buffer to every running input stream of the device; how many took it.
    std::size_t push_input(const DeviceId& device, std::span<const std::byte> bytes);
    template <typename T>
    std::size_t push_samples(const DeviceId& device, std::span<const T> samples) {
        return push_input(device, std::as_bytes(samples));
    }
    std::size_t input_streams_built(const DeviceId& device) const;
    std::size_t running_input_streams(const DeviceId& device) const;
    std::optional<StreamConfig> last_input_config(const DeviceId& device) const;

    // Output: how fast output streams take audio, in multiples of real time; 0 stalls them.
    void set_output_speed(double realtime_factor);
    // Interleaved float samples every output stream of the device has taken so far.
    std::vector<float> rendered(const DeviceId& device) const;
    std::size_t output_streams_built(const DeviceId& device) const;
    std::size_t running_output_streams() const;

    // Volume: the elements a device exposes with their values.
    void set_volume_device(std::uint32_t device, std::map<std::uint32_t, float> elements);
    void set_default_volume_device(std::optional<std::uint32_t> device);
    // Writes to that element fail with this text.
    void reject_volume_writes(std::uint32_t device, std::uint32_t element, std::string text);
    float volume(std::uint32_t device, std::uint32_t element) const;

    // Mute: the state reads fail while `readable` is false; writes always work.
    void set_mute_state(bool muted, bool readable = true);
    bool muted() const;
    // Every mute written, in order.
    std::vector<bool> mute_writes() const;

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

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace wim_dax::platform::audio
