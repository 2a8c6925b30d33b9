/*
 * Turns PulseAudio's callback-driven client into blocking calls. connect starts a threaded main
 * loop and waits until the context is ready; after that each query takes the loop's lock, starts
 * an operation with a pointer to a struct on its own stack, and sleeps in await. The callbacks run
 * on the loop's thread, fill that struct and signal the sleeper, which reads the result under the
 * same lock. The public queries must not be called from the loop's own thread, since it would be
 * waiting for itself.
 */
#include "platform/audio/pulse_connection.h"

#include <charconv>

#include "platform/audio/audio_host.h"

namespace wim_dax::platform::audio {
namespace {

// Releases the reference a started operation hands to its caller, on the early error return of
// await too.
struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using Operation = std::unique_ptr<pa_operation, OperationUnref>;

// The 0 means the loop's thread does not wait for the sleeper to acknowledge, so it can go on to
// the next event.
void signal_loop(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

// Collects the answers of one query; the callbacks run on the loop's thread.
struct DeviceQuery {
    pa_threaded_mainloop* loop;
    std::vector<PulseDeviceInfo> found;
    // Set by a negative end marker: the query was refused or no such device exists.
    bool missing = false;
};

// Copies the strings, because the library's struct is valid only during the callback, and turns
// null ones into empty text.
template <typename Info>
PulseDeviceInfo device_info(const Info& info) {
    PulseDeviceInfo device{.index = info.index,
                           .name = info.name ? info.name : "",
                           .description = info.description ? info.description : "",
                           .spec = info.sample_spec,
                           .volume = info.volume,
                           .muted = info.mute != 0};
    // The two info types have different monitor fields, so the branch must be chosen at compile
    // time; an ordinary `if` would not compile for either type.
    if constexpr (std::is_same_v<Info, pa_source_info>) {
        device.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
    } else {
        device.monitor_source = info.monitor_source_name ? info.monitor_source_name : "";
    }
    return device;
}

// Called once per device with eol at 0, then once more with a positive eol and no device, or with
// a negative one on failure. A list of two sinks thus makes three calls.
template <typename Info>
void on_device(pa_context*, const Info* info, int eol, void* userdata) {
    auto* query = static_cast<DeviceQuery*>(userdata);
    if (eol < 0) {
        query->missing = true;
    } else if (eol == 0 && info) {
        query->found.push_back(device_info(*info));
    }
    signal_loop(query->loop);
}

// A missing key gives null, which a std::string must not be built from.
std::string property(const pa_proplist* properties, const char* key) {
    const char* value = pa_proplist_gets(properties, key);
    return value ? value : "";
}

struct SinkInputQuery {
    pa_threaded_mainloop* loop;
    std::vector<PulseSinkInput> found;
    bool missing = false;
};

void on_sink_input(pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
    auto* query = static_cast<SinkInputQuery*>(userdata);
    if (eol < 0) {
        query->missing = true;
    } else if (eol == 0 && info) {
        query->found.push_back(
            {.index = info->index,
             .sink = info->sink,
             .process_id = pulse_process_id(info->proplist),
             .application_name = property(info->proplist, PA_PROP_APPLICATION_NAME),
             .application_id = property(info->proplist, PA_PROP_APPLICATION_ID),
             .process_binary = property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY)});
    }
    signal_loop(query->loop);
}

struct DefaultsQuery {
    pa_threaded_mainloop* loop;
    PulseServerDefaults defaults;
};

// Without info the names stay empty, which the host reads as no default device.
void on_server_info(pa_context*, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<DefaultsQuery*>(userdata);
    if (info) {
        query->defaults.sink = info->default_sink_name ? info->default_sink_name : "";
        query->defaults.source = info->default_source_name ? info->default_source_name : "";
    }
    signal_loop(query->loop);
}

struct ChangeResult {
    pa_threaded_mainloop* loop;
    // Stays false unless the server confirms the change.
    bool success = false;
};

void on_change(pa_context*, int success, void* userdata) {
    auto* result = static_cast<ChangeResult*>(userdata);
    result->success = success != 0;
    signal_loop(result->loop);
}

void on_context_state(pa_context*, void* userdata) {
    signal_loop(static_cast<pa_threaded_mainloop*>(userdata));
}

// Needed besides the result callbacks: when the connection dies, running operations are cancelled
// without those being called, and await would sleep on.
void on_operation_state(pa_operation*, void* userdata) {
    signal_loop(static_cast<pa_threaded_mainloop*>(userdata));
}

}  // namespace

// The whole text must be a positive number that fits: "1234" gives 1234, while "12a", "-5", an
// empty text and an overflowing number all give 0, meaning unknown.
std::int32_t pulse_process_id(const pa_proplist* properties) {
    const std::string text = property(properties, PA_PROP_APPLICATION_PROCESS_ID);
    std::int32_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    return error == std::errc{} && end == text.data() + text.size() && pid > 0 ? pid : 0;
}

std::expected<std::shared_ptr<PulseConnection>, std::string> PulseConnection::connect(
    const std::string& application_name) {
    // Owned from the start, so every early return below cleans up whatever has been made so far
    // through the destructor.
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_) {
        return std::unexpected(backend_error_text("the sound server's event loop cannot start"));
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection->loop_);
    connection->context_ = pa_context_new(api, application_name.c_str());
    if (!connection->context_) {
        return std::unexpected(backend_error_text("the sound server's context cannot be made"));
    }
    // Set before the loop starts, while no other thread can touch the context, so no lock is
    // needed and no state change goes unseen.
    pa_context_set_state_callback(connection->context_, on_context_state, connection->loop_);
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return std::unexpected(backend_error_text(connection->error_text()));
    }
    if (pa_threaded_mainloop_start(connection->loop_) < 0) {
        return std::unexpected(backend_error_text("the sound server's event loop cannot start"));
    }
    // Declared after `connection`, so on a failed return the lock is released first; the
    // destructor stops the loop, which must not be done with the lock held.
    Lock lock(connection->loop_);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(connection->context_);
        if (state == PA_CONTEXT_READY) {
            return connection;
        }
        // Failed and terminated are final states; waiting on would never end.
        if (!PA_CONTEXT_IS_GOOD(state)) {
            return std::unexpected(backend_error_text(connection->error_text()));
        }
        // Releases the lock while asleep and retakes it on waking. A signal only says that
        // something changed, hence the fresh look at the state on each round.
        pa_threaded_mainloop_wait(connection->loop_);
    }
}

// The order matters. Stopping the loop joins its thread, so the context can then be taken down
// without the lock. Must not run on the loop's thread or with its lock held.
PulseConnection::~PulseConnection() {
    if (loop_) {
        pa_threaded_mainloop_stop(loop_);
    }
    if (context_) {
        // Disconnecting changes the state and would otherwise call back into the stopped loop.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    // Freed last, since the context works through the loop's API until it is released.
    if (loop_) {
        pa_threaded_mainloop_free(loop_);
    }
}

bool PulseConnection::alive() {
    Lock lock(loop_);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

// Reads the context's latest error, so it has to be called before another request replaces it, and
// with the lock held once the loop runs.
std::string PulseConnection::error_text() const {
    return pa_strerror(pa_context_errno(context_));
}

// Takes over the operation and blocks until it ends. The caller holds the lock from before the
// start of the operation, so the answer cannot arrive unnoticed before the wait. Its query struct
// must outlive this call, which it does as a local of the caller.
std::expected<void, std::string> PulseConnection::await(pa_operation* started) {
    // No operation means the request could not be issued, for instance on a context that is no
    // longer ready.
    if (!started) {
        return std::unexpected(backend_error_text(error_text()));
    }
    Operation operation(started);
    pa_operation_set_state_callback(operation.get(), on_operation_state, loop_);
    while (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop_);
    }
    // Cancelled, so the result struct may be empty or half filled and must not be used.
    if (pa_operation_get_state(operation.get()) != PA_OPERATION_DONE) {
        return std::unexpected(backend_error_text(error_text()));
    }
    return {};
}

std::expected<PulseServerDefaults, std::string> PulseConnection::server_defaults() {
    Lock lock(loop_);
    DefaultsQuery query{.loop = loop_};
    if (auto done = await(pa_context_get_server_info(context_, on_server_info, &query)); !done) {
        return std::unexpected(done.error());
    }
    return query.defaults;
}

std::expected<std::vector<PulseDeviceInfo>, std::string> PulseConnection::list(
    PulseDeviceKind kind) {
    Lock lock(loop_);
    DeviceQuery query{.loop = loop_};
    pa_operation* operation =
        kind == PulseDeviceKind::Sink
            ? pa_context_get_sink_info_list(context_, on_device<pa_sink_info>, &query)
            : pa_context_get_source_info_list(context_, on_device<pa_source_info>, &query);
    if (auto done = await(operation); !done) {
        return std::unexpected(done.error());
    }
    // The operation counts as done even when the server answered with an error, so that answer has
    // to be checked separately.
    if (query.missing) {
        return std::unexpected(backend_error_text(error_text()));
    }
    return std::move(query.found);
}

// An unknown name is a successful query with an empty result. `missing` is not consulted, so any
// negative answer from the server reads as no such device.
std::expected<std::optional<PulseDeviceInfo>, std::string> PulseConnection::find(
    PulseDeviceKind kind, const std::string& name) {
    Lock lock(loop_);
    DeviceQuery query{.loop = loop_};
    pa_operation* operation = kind == PulseDeviceKind::Sink
                                  ? pa_context_get_sink_info_by_name(
                                        context_, name.c_str(), on_device<pa_sink_info>, &query)
                                  : pa_context_get_source_info_by_name(
                                        context_, name.c_str(), on_device<pa_source_info>, &query);
    if (auto done = await(operation); !done) {
        return std::unexpected(done.error());
    }
    if (query.found.empty()) {
        return std::nullopt;
    }
    return query.found.front();
}

std::expected<std::optional<PulseDeviceInfo>, std::string> PulseConnection::find_sink(
    std::uint32_t index) {
    Lock lock(loop_);
    DeviceQuery query{.loop = loop_};
    if (auto done = await(
            pa_context_get_sink_info_by_index(context_, index, on_device<pa_sink_info>, &query));
        !done) {
        return std::unexpected(done.error());
    }
    if (query.found.empty()) {
        return std::nullopt;
    }
    return query.found.front();
}

// An empty list means nothing is playing; a refused query is an error, as in list.
std::expected<std::vector<PulseSinkInput>, std::string> PulseConnection::sink_inputs() {
    Lock lock(loop_);
    SinkInputQuery query{.loop = loop_};
    if (auto done = await(pa_context_get_sink_input_info_list(context_, on_sink_input, &query));
        !done) {
        return std::unexpected(done.error());
    }
    if (query.missing) {
        return std::unexpected(backend_error_text(error_text()));
    }
    return std::move(query.found);
}

std::expected<void, std::string> PulseConnection::set_sink_volume(std::uint32_t index,
                                                                  const pa_cvolume& volume) {
    Lock lock(loop_);
    ChangeResult result{.loop = loop_};
    if (auto done = await(
            pa_context_set_sink_volume_by_index(context_, index, &volume, on_change, &result));
        !done) {
        return std::unexpected(done.error());
    }
    // Being done only means that the server answered; whether it accepted the change is in the
    // flag. A refusal returns the server's text as it is, without backend_error_text.
    if (!result.success) {
        return std::unexpected(error_text());
    }
    return {};
}

std::expected<void, std::string> PulseConnection::set_sink_mute(const std::string& name,
                                                                bool muted) {
    Lock lock(loop_);
    ChangeResult result{.loop = loop_};
    if (auto done = await(pa_context_set_sink_mute_by_name(context_, name.c_str(), muted ? 1 : 0,
                                                           on_change, &result));
        !done) {
        return std::unexpected(done.error());
    }
    if (!result.success) {
        return std::unexpected(error_text());
    }
    return {};
}

}  // namespace wim_dax::platform::audio
