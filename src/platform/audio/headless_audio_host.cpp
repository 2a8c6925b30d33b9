#include "platform/audio/headless_audio_host.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/threads/thread.h"

namespace wim_dax::platform::audio {
namespace {

constexpr auto kRenderTick = std::chrono::milliseconds(5);

class HeadlessInputStream;
class HeadlessOutputStream;

struct VolumeDevice {
    std::map<std::uint32_t, float> elements;
    std::map<std::uint32_t, std::string> write_errors;
};

}  // namespace

struct HeadlessAudioHost::State {
    mutable std::mutex mutex;
    std::vector<HeadlessDevice> devices;
    std::optional<DeviceId> default_input;
    std::optional<DeviceId> default_output;
    std::optional<std::string> enumeration_error;
    std::set<HeadlessInputStream*> inputs;
    std::set<HeadlessOutputStream*> outputs;
    std::map<std::string, std::size_t> inputs_built;
    std::map<std::string, std::size_t> outputs_built;
    std::map<std::string, std::optional<StreamConfig>> last_input_config;
    std::map<std::string, std::vector<float>> rendered;
    std::atomic<double> output_speed{20.0};
    std::map<std::uint32_t, VolumeDevice> volume_devices;
    std::optional<std::uint32_t> default_volume_device;
    bool muted = false;
    bool mute_readable = true;
    std::vector<bool> mute_writes;

    const HeadlessDevice* find(const DeviceId& id) const {
        const auto it = std::ranges::find(devices, id, &HeadlessDevice::id);
        return it == devices.end() ? nullptr : &*it;
    }

    // A scripted answer of the device; a device that is not there is gone.
    template <typename T>
    std::expected<T, std::string> answer(const DeviceId& id,
                                         std::expected<T, std::string> HeadlessDevice::*member) {
        std::lock_guard lock(mutex);
        const auto* found = find(id);
        if (!found) {
            return std::unexpected(std::string(kDeviceGoneText));
        }
        return found->*member;
    }

    // The device a stream is built on, counted in `built`; with the lock held.
    std::expected<const HeadlessDevice*, std::string> buildable(
        const DeviceId& id, std::map<std::string, std::size_t>& built) {
        const auto* found = find(id);
        if (!found) {
            return std::unexpected(std::string(kDeviceGoneText));
        }
        if (found->build_error) {
            return std::unexpected(*found->build_error);
        }
        ++built[id.value];
        return found;
    }
};

namespace {

using State = HeadlessAudioHost::State;

// What both kinds of stream share: the device, a scripted start failure and the error report.
class HeadlessStream : public Stream {
public:
    HeadlessStream(std::shared_ptr<State> state, DeviceId device,
                   std::optional<std::string> start_error, StreamErrorCallback on_error)
        : state_(std::move(state)),
          device_(std::move(device)),
          start_error_(std::move(start_error)),
          on_error_(std::move(on_error)) {}

    const DeviceId& device() const { return device_; }

    // With the state's mutex held. A stream whose device went away reports nothing more.
    void report(std::string text, bool gone) {
        if (gone_) {
            return;
        }
        gone_ = gone;
        on_error_(std::move(text));
    }

protected:
    std::expected<void, std::string> scripted_start() const {
        if (start_error_) {
            return std::unexpected(*start_error_);
        }
        return {};
    }

    std::shared_ptr<State> state_;
    DeviceId device_;
    bool gone_ = false;  // guarded by the state's mutex

private:
    std::optional<std::string> start_error_;
    StreamErrorCallback on_error_;
};

class HeadlessInputStream : public HeadlessStream {
public:
    HeadlessInputStream(std::shared_ptr<State> state, DeviceId device,
                        std::optional<std::string> start_error, InputDataCallback on_data,
                        StreamErrorCallback on_error)
        : HeadlessStream(std::move(state), std::move(device), std::move(start_error),
                         std::move(on_error)),
          on_data_(std::move(on_data)) {}

    ~HeadlessInputStream() override {
        std::lock_guard lock(state_->mutex);
        state_->inputs.erase(this);
    }

    std::expected<void, std::string> play() override {
        if (auto started = scripted_start(); !started) {
            return started;
        }
        std::lock_guard lock(state_->mutex);
        state_->inputs.insert(this);
        return {};
    }

    // With the state's mutex held.
    bool deliver(std::span<const std::byte> bytes) {
        if (gone_) {
            return false;
        }
        on_data_(bytes);
        return true;
    }

private:
    InputDataCallback on_data_;
};

class HeadlessOutputStream : public HeadlessStream {
public:
    HeadlessOutputStream(std::shared_ptr<State> state, DeviceId device, StreamConfig config,
                         std::optional<std::string> start_error, OutputDataCallback on_data,
                         StreamErrorCallback on_error)
        : HeadlessStream(std::move(state), std::move(device), std::move(start_error),
                         std::move(on_error)),
          config_(config),
          on_data_(std::move(on_data)) {}

    ~HeadlessOutputStream() override {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard lock(state_->mutex);
        state_->outputs.erase(this);
    }

    std::expected<void, std::string> play() override {
        if (auto started = scripted_start(); !started) {
            return started;
        }
        {
            std::lock_guard lock(state_->mutex);
            state_->outputs.insert(this);
        }
        auto thread = threads::spawn({.name = "headless-output"}, [this] { render_loop(); });
        if (!thread) {
            return std::unexpected(backend_error_text(thread.error()));
        }
        thread_ = std::move(*thread);
        return {};
    }

private:
    void render_loop() {
        std::vector<float> buffer;
        while (!stop_) {
            std::this_thread::sleep_for(kRenderTick);
            const double speed = state_->output_speed.load();
            const auto frames = static_cast<std::size_t>(
                config_.sample_rate * std::chrono::duration<double>(kRenderTick).count() * speed);
            if (frames == 0) {
                continue;
            }
            buffer.assign(frames * std::max<std::size_t>(config_.channels, 1), 0.0f);
            std::lock_guard lock(state_->mutex);
            if (gone_) {
                continue;
            }
            on_data_(buffer);
            auto& rendered = state_->rendered[device_.value];
            rendered.insert(rendered.end(), buffer.begin(), buffer.end());
        }
    }

    StreamConfig config_;
    OutputDataCallback on_data_;
    std::atomic<bool> stop_{false};
    threads::Thread thread_;
};

template <typename Streams>
void report_to(Streams& streams, const DeviceId& device, const std::string& text, bool gone) {
    for (auto* stream : streams) {
        if (stream->device() == device) {
            stream->report(text, gone);
        }
    }
}

template <typename Map>
typename Map::mapped_type value_or(const Map& map, const std::string& key,
                                   typename Map::mapped_type fallback) {
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

}  // namespace

HeadlessDevice headless_microphone(std::string id, std::string name, StreamConfig config) {
    return {.id = {std::move(id)},
            .name = std::move(name),
            .input_ranges = std::vector<ConfigRange>{{config.channels, 8000, 48000, config.format}},
            .default_input = config};
}

HeadlessDevice headless_speaker(std::string id, std::string name, StreamConfig config) {
    return {
        .id = {std::move(id)},
        .name = std::move(name),
        .output_ranges = std::vector<ConfigRange>{{config.channels, 8000, 48000, config.format}},
        .default_output = config};
}

HeadlessAudioHost::HeadlessAudioHost() : state_(std::make_shared<State>()) {}
HeadlessAudioHost::~HeadlessAudioHost() = default;

void HeadlessAudioHost::add_device(HeadlessDevice device) {
    std::lock_guard lock(state_->mutex);
    state_->devices.push_back(std::move(device));
}

void HeadlessAudioHost::remove_device(const DeviceId& device) {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->devices, [&](const HeadlessDevice& d) { return d.id == device; });
    for (auto* default_device : {&state_->default_input, &state_->default_output}) {
        if (*default_device == device) {
            default_device->reset();
        }
    }
    const std::string gone(kDeviceGoneText);
    report_to(state_->inputs, device, gone, true);
    report_to(state_->outputs, device, gone, true);
}

void HeadlessAudioHost::set_default_input(std::optional<DeviceId> device) {
    std::lock_guard lock(state_->mutex);
    state_->default_input = std::move(device);
}

void HeadlessAudioHost::set_default_output(std::optional<DeviceId> device) {
    std::lock_guard lock(state_->mutex);
    state_->default_output = std::move(device);
}

void HeadlessAudioHost::fail_enumeration(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->enumeration_error = std::move(error);
}

void HeadlessAudioHost::fail_streams(const DeviceId& device, std::string text) {
    std::lock_guard lock(state_->mutex);
    report_to(state_->inputs, device, text, false);
    report_to(state_->outputs, device, text, false);
}

std::size_t HeadlessAudioHost::push_input(const DeviceId& device,
                                          std::span<const std::byte> bytes) {
    std::lock_guard lock(state_->mutex);
    std::size_t taken = 0;
    for (auto* stream : state_->inputs) {
        if (stream->device() == device && stream->deliver(bytes)) {
            ++taken;
        }
    }
    return taken;
}

std::size_t HeadlessAudioHost::input_streams_built(const DeviceId& device) const {
    std::lock_guard lock(state_->mutex);
    return value_or(state_->inputs_built, device.value, 0);
}

std::size_t HeadlessAudioHost::running_input_streams(const DeviceId& device) const {
    std::lock_guard lock(state_->mutex);
    return static_cast<std::size_t>(std::ranges::count_if(
        state_->inputs, [&](const auto* stream) { return stream->device() == device; }));
}

std::optional<StreamConfig> HeadlessAudioHost::last_input_config(const DeviceId& device) const {
    std::lock_guard lock(state_->mutex);
    return value_or(state_->last_input_config, device.value, std::nullopt);
}

void HeadlessAudioHost::set_output_speed(double realtime_factor) {
    state_->output_speed = realtime_factor;
}

std::vector<float> HeadlessAudioHost::rendered(const DeviceId& device) const {
    std::lock_guard lock(state_->mutex);
    return value_or(state_->rendered, device.value, {});
}

std::size_t HeadlessAudioHost::output_streams_built(const DeviceId& device) const {
    std::lock_guard lock(state_->mutex);
    return value_or(state_->outputs_built, device.value, 0);
}

std::size_t HeadlessAudioHost::running_output_streams() const {
    std::lock_guard lock(state_->mutex);
    return state_->outputs.size();
}

void HeadlessAudioHost::set_volume_device(std::uint32_t device,
                                          std::map<std::uint32_t, float> elements) {
    std::lock_guard lock(state_->mutex);
    state_->volume_devices[device].elements = std::move(elements);
}

void HeadlessAudioHost::set_default_volume_device(std::optional<std::uint32_t> device) {
    std::lock_guard lock(state_->mutex);
    state_->default_volume_device = device;
}

void HeadlessAudioHost::reject_volume_writes(std::uint32_t device, std::uint32_t element,
                                             std::string text) {
    std::lock_guard lock(state_->mutex);
    state_->volume_devices[device].write_errors[element] = std::move(text);
}

float HeadlessAudioHost::volume(std::uint32_t device, std::uint32_t element) const {
    std::lock_guard lock(state_->mutex);
    return state_->volume_devices.at(device).elements.at(element);
}

void HeadlessAudioHost::set_mute_state(bool muted, bool readable) {
    std::lock_guard lock(state_->mutex);
    state_->muted = muted;
    state_->mute_readable = readable;
}

bool HeadlessAudioHost::muted() const {
    std::lock_guard lock(state_->mutex);
    return state_->muted;
}

std::vector<bool> HeadlessAudioHost::mute_writes() const {
    std::lock_guard lock(state_->mutex);
    return state_->mute_writes;
}

std::expected<std::vector<DeviceId>, std::string> HeadlessAudioHost::devices() {
    std::lock_guard lock(state_->mutex);
    if (state_->enumeration_error) {
        return std::unexpected(*state_->enumeration_error);
    }
    std::vector<DeviceId> ids;
    for (const auto& device : state_->devices) {
        ids.push_back(device.id);
    }
    return ids;
}

std::optional<DeviceId> HeadlessAudioHost::default_input_device() {
    std::lock_guard lock(state_->mutex);
    return state_->default_input;
}

std::optional<DeviceId> HeadlessAudioHost::default_output_device() {
    std::lock_guard lock(state_->mutex);
    return state_->default_output;
}

std::expected<std::string, std::string> HeadlessAudioHost::device_name(const DeviceId& device) {
    std::lock_guard lock(state_->mutex);
    const auto* found = state_->find(device);
    if (!found) {
        return std::unexpected(std::string(kDeviceGoneText));
    }
    if (!found->name) {
        return std::unexpected(backend_error_text("the device name cannot be read"));
    }
    return *found->name;
}

std::expected<std::vector<ConfigRange>, std::string> HeadlessAudioHost::supported_input_configs(
    const DeviceId& device) {
    return state_->answer(device, &HeadlessDevice::input_ranges);
}

std::expected<std::vector<ConfigRange>, std::string> HeadlessAudioHost::supported_output_configs(
    const DeviceId& device) {
    return state_->answer(device, &HeadlessDevice::output_ranges);
}

std::expected<StreamConfig, std::string> HeadlessAudioHost::default_input_config(
    const DeviceId& device) {
    return state_->answer(device, &HeadlessDevice::default_input);
}

std::expected<StreamConfig, std::string> HeadlessAudioHost::default_output_config(
    const DeviceId& device) {
    return state_->answer(device, &HeadlessDevice::default_output);
}

std::expected<std::unique_ptr<Stream>, std::string> HeadlessAudioHost::build_input_stream(
    const DeviceId& device, const StreamConfig& config, InputDataCallback on_data,
    StreamErrorCallback on_error) {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->buildable(device, state_->inputs_built);
    if (!found) {
        return std::unexpected(found.error());
    }
    state_->last_input_config[device.value] = config;
    return std::make_unique<HeadlessInputStream>(state_, device, (*found)->start_error,
                                                 std::move(on_data), std::move(on_error));
}

std::expected<std::unique_ptr<Stream>, std::string> HeadlessAudioHost::build_output_stream(
    const DeviceId& device, const StreamConfig& config, OutputDataCallback on_data,
    StreamErrorCallback on_error) {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->buildable(device, state_->outputs_built);
    if (!found) {
        return std::unexpected(found.error());
    }
    return std::make_unique<HeadlessOutputStream>(state_, device, config, (*found)->start_error,
                                                  std::move(on_data), std::move(on_error));
}

std::optional<std::uint32_t> HeadlessAudioHost::default_output_volume_device() {
    std::lock_guard lock(state_->mutex);
    return state_->default_volume_device;
}

bool HeadlessAudioHost::has_volume_element(std::uint32_t device, std::uint32_t element) {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->volume_devices.find(device);
    return it != state_->volume_devices.end() && it->second.elements.contains(element);
}

std::expected<float, std::string> HeadlessAudioHost::volume_scalar(std::uint32_t device,
                                                                   std::uint32_t element) {
    std::lock_guard lock(state_->mutex);
    const auto it = state_->volume_devices.find(device);
    if (it == state_->volume_devices.end() || !it->second.elements.contains(element)) {
        return std::unexpected(backend_error_text("no such volume element"));
    }
    return it->second.elements.at(element);
}

std::expected<void, std::string> HeadlessAudioHost::set_volume_scalar(std::uint32_t device,
                                                                      std::uint32_t element,
                                                                      float value) {
    std::lock_guard lock(state_->mutex);
    auto& target = state_->volume_devices[device];
    if (const auto error = target.write_errors.find(element); error != target.write_errors.end()) {
        return std::unexpected(error->second);
    }
    target.elements[element] = value;
    return {};
}

std::expected<bool, std::string> HeadlessAudioHost::output_muted() {
    std::lock_guard lock(state_->mutex);
    if (!state_->mute_readable) {
        return std::unexpected(backend_error_text("the mute state cannot be read"));
    }
    return state_->muted;
}

std::expected<void, std::string> HeadlessAudioHost::set_output_muted(bool muted) {
    std::lock_guard lock(state_->mutex);
    state_->muted = muted;
    state_->mute_writes.push_back(muted);
    return {};
}

}  // namespace wim_dax::platform::audio
