#pragma once

// What every program but one plays into a sink, each playback stream heard through a monitor
// of its own and summed, so that the left-out program's sound never reaches the track. It
// follows the streams that start and end while it runs. Every call, and its destruction, holds
// the sound server's loop lock.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace wim_dax::platform::native_bridge {

class SinkInputMix {
public:
    // None when the server refuses to report its playback streams. `monitor` is the sink's
    // monitor source; `spec` the format the monitors deliver.
    static std::unique_ptr<SinkInputMix> start(pa_context* context, std::uint32_t sink,
                                               const char* monitor, const pa_sample_spec& spec,
                                               std::int32_t left_out_process);
    ~SinkInputMix();
    SinkInputMix(const SinkInputMix&) = delete;
    SinkInputMix& operator=(const SinkInputMix&) = delete;

    // Fills `out` with the clipped sum of what each monitor has brought, oldest first; a monitor
    // that brought less is silent for the rest.
    void take(std::span<float> out);

private:
    struct Input {
        SinkInputMix* owner = nullptr;
        std::uint32_t index = PA_INVALID_INDEX;
        pa_stream* stream = nullptr;
        std::deque<float> pending;
    };

    SinkInputMix(pa_context* context, std::uint32_t sink, const char* monitor,
                 const pa_sample_spec& spec, std::int32_t left_out_process);
    bool follow();
    void keep(pa_operation* operation);
    void listen_to(const pa_sink_input_info& info);
    void forget(std::uint32_t index);

    static void on_event(pa_context* context, pa_subscription_event_type_t type,
                         std::uint32_t index, void* userdata);
    static void on_info(pa_context* context, const pa_sink_input_info* info, int eol,
                        void* userdata);
    static void on_state(pa_stream* stream, void* userdata);
    static void on_read(pa_stream* stream, std::size_t bytes, void* userdata);

    pa_context* context_;
    std::uint32_t sink_;
    std::string monitor_;
    pa_sample_spec spec_;
    std::int32_t left_out_process_;
    std::map<std::uint32_t, std::unique_ptr<Input>> inputs_;
    std::vector<pa_operation*> operations_;
};

}  // namespace wim_dax::platform::native_bridge
