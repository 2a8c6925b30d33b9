#pragma once

// One connection to the sound server: a threaded main loop and its context, with synchronous
// forms of the queries and changes the audio host needs. Every call takes the loop's lock
// itself, so none may be made from a callback of the loop.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wim_dax::platform::audio {

// What the host keeps of a sink or source.
struct PulseDeviceInfo {
    std::uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    pa_sample_spec spec{};
    pa_cvolume volume{};
    bool muted = false;
    bool monitor = false;
    std::string monitor_source;  // a sink's monitor source
};

// A playback stream of some program, as the server describes it.
struct PulseSinkInput {
    std::uint32_t index = PA_INVALID_INDEX;
    std::uint32_t sink = PA_INVALID_INDEX;
    std::int32_t process_id = 0;  // 0 when the program gave none
    std::string application_name;
    std::string application_id;
    std::string process_binary;
};

// The program a stream says it comes from; 0 when it gave none.
std::int32_t pulse_process_id(const pa_proplist* properties);

struct PulseServerDefaults {
    std::string sink;
    std::string source;
};

enum class PulseDeviceKind { Sink, Source };

class PulseConnection {
public:
    // Fails with the server's text when it cannot be reached; never starts a server.
    static std::expected<std::shared_ptr<PulseConnection>, std::string> connect(
        const std::string& application_name);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool alive();

    std::expected<PulseServerDefaults, std::string> server_defaults();
    std::expected<std::vector<PulseDeviceInfo>, std::string> list(PulseDeviceKind kind);
    // None when no device has that name (or index).
    std::expected<std::optional<PulseDeviceInfo>, std::string> find(PulseDeviceKind kind,
                                                                    const std::string& name);
    std::expected<std::optional<PulseDeviceInfo>, std::string> find_sink(std::uint32_t index);
    std::expected<std::vector<PulseSinkInput>, std::string> sink_inputs();
    std::expected<void, std::string> set_sink_volume(std::uint32_t index, const pa_cvolume& volume);
    std::expected<void, std::string> set_sink_mute(const std::string& name, bool muted);

    // For the streams of this connection.
    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }
    std::string error_text() const;
    // Waits, with the lock held, until the operation is no longer running.
    std::expected<void, std::string> await(pa_operation* operation);

    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

private:
    PulseConnection() = default;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace wim_dax::platform::audio
