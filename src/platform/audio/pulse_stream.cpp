/*
 * Connects record and playback streams over a shared sound server connection and passes their
 * samples to and from the host's callbacks. A factory builds a stream and waits until the server
 * has accepted or refused it, so a caller only receives a connected one, still corked until
 * play(). After that the loop's own thread does the work, calling the host's callbacks while it
 * holds the loop's lock. Those callbacks must therefore not block for long, nor call play() or
 * destroy the stream, since both take that lock.
 */
#include "platform/audio/pulse_stream.h"

#include <optional>

namespace wim_dax::platform::audio {
namespace {

// Record in 10 ms pieces, like the buffer of a desktop audio interface; play with 50 ms of
// latency, so the end of a sound is heard and a stop is quick.
constexpr pa_usec_t kRecordFragment = 10'000;
// In bytes this depends on the stream: at 48000 Hz with two float channels, 50 ms is 2400 frames
// of 8 bytes, or 19200 bytes.
constexpr pa_usec_t kPlaybackLatency = 50'000;
constexpr std::string_view kUnsupportedConfig =
    "The requested stream configuration is not supported by the device.";

// Formats without a counterpart give no value, which makes connect() refuse the configuration
// before it asks the server for anything.
std::optional<pa_sample_format_t> pulse_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::U8:
            return PA_SAMPLE_U8;
        case SampleFormat::I16:
            return PA_SAMPLE_S16NE;
        case SampleFormat::I24:
            // The server's 24-bit format is packed, so a stereo frame takes 6 bytes, not 8.
            return PA_SAMPLE_S24NE;
        case SampleFormat::I32:
            return PA_SAMPLE_S32NE;
        case SampleFormat::F32:
            return PA_SAMPLE_FLOAT32NE;
        default:
            return std::nullopt;
    }
}

// Carries the server's answer from the loop's thread back to play(), on whose stack it lives. An
// operation that ends without calling on_corked leaves success false and so counts as failed.
struct CorkResult {
    pa_threaded_mainloop* loop;
    bool success = false;
};

void on_corked(pa_stream*, int success, void* userdata) {
    auto* result = static_cast<CorkResult*>(userdata);
    result->success = success != 0;
    pa_threaded_mainloop_signal(result->loop, 0);
}

class PulseStream : public Stream {
public:
    PulseStream(std::shared_ptr<PulseConnection> connection, StreamErrorCallback on_error)
        : connection_(std::move(connection)), on_error_(std::move(on_error)) {}

    ~PulseStream() override {
        // A configuration refused early in connect() leaves no stream to release.
        if (!stream_) {
            return;
        }
        PulseConnection::Lock lock(connection_->loop());
        // The callbacks hold a bare pointer to this object, so they go first. Otherwise the
        // disconnect below would reach on_state as a lost stream and be reported as an error.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        // Only a stream that is being created or is ready can be disconnected; a failed one just
        // needs its reference dropped.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(stream_);
    }

    std::expected<void, std::string> connect_record(const std::string& source,
                                                    const StreamConfig& config,
                                                    InputDataCallback on_data) {
        on_input_ = std::move(on_data);
        return connect(source, config, true);
    }

    std::expected<void, std::string> connect_playback(const std::string& sink,
                                                      const StreamConfig& config,
                                                      OutputDataCallback on_data) {
        // The server may ask for samples while the stream is still corked, to fill its buffer, so
        // the callback must be in place before connecting.
        on_output_ = std::move(on_data);
        return connect(sink, config, false);
    }

    // Uncorks the stream and blocks until the server answers. It can fail in two ways: the wait
    // itself fails, or the server answers but refuses.
    std::expected<void, std::string> play() override {
        PulseConnection::Lock lock(connection_->loop());
        CorkResult result{.loop = connection_->loop()};
        if (auto done = connection_->await(pa_stream_cork(stream_, 0, on_corked, &result)); !done) {
            return std::unexpected(done.error());
        }
        if (!result.success) {
            return std::unexpected(failure_text());
        }
        return {};
    }

private:
    std::expected<void, std::string> connect(const std::string& device, const StreamConfig& config,
                                             bool record) {
        const auto format = pulse_format(config.format);
        // The channel count is checked before it is narrowed to 8 bits; 258 channels would
        // otherwise turn into 2 and pass.
        if (!format || config.channels > PA_CHANNELS_MAX) {
            return std::unexpected(std::string(kUnsupportedConfig));
        }
        const pa_sample_spec spec{*format, config.sample_rate,
                                  static_cast<std::uint8_t>(config.channels)};
        // Catches what is left, such as zero channels or a rate of zero.
        if (!pa_sample_spec_valid(&spec)) {
            return std::unexpected(std::string(kUnsupportedConfig));
        }
        frame_bytes_ = pa_frame_size(&spec);
        pa_channel_map map;
        // The map needs one position for each channel; where no default layout has that many, the
        // rest become auxiliary channels.
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);

        PulseConnection::Lock lock(connection_->loop());
        stream_ =
            pa_stream_new(connection_->context(), record ? "Microphone" : "Playback", &spec, &map);
        if (!stream_) {
            return std::unexpected(backend_error_text(connection_->error_text()));
        }
        // Set before connecting, since the wait below relies on on_state to wake it.
        pa_stream_set_state_callback(stream_, on_state, this);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_START_CORKED);
        // The value -1 leaves a size to the server; each direction then sets only the one that
        // governs its latency.
        pa_buffer_attr attr{.maxlength = static_cast<std::uint32_t>(-1),
                            .tlength = static_cast<std::uint32_t>(-1),
                            .prebuf = static_cast<std::uint32_t>(-1),
                            .minreq = static_cast<std::uint32_t>(-1),
                            .fragsize = static_cast<std::uint32_t>(-1)};
        int connected = 0;
        if (record) {
            // For 16-bit mono at 48000 Hz this is 480 frames, or 960 bytes.
            attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kRecordFragment, &spec));
            pa_stream_set_read_callback(stream_, on_read, this);
            connected = pa_stream_connect_record(stream_, device.c_str(), &attr, flags);
        } else {
            attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kPlaybackLatency, &spec));
            pa_stream_set_write_callback(stream_, on_write, this);
            connected =
                pa_stream_connect_playback(stream_, device.c_str(), &attr, flags, nullptr, nullptr);
        }
        if (connected < 0) {
            return std::unexpected(failure_text());
        }
        // The wait gives up the lock while it sleeps, which lets on_state run. Other users of the
        // loop can wake it too, so the state is tested again each time.
        while (pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
            pa_threaded_mainloop_wait(connection_->loop());
        }
        if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            return std::unexpected(failure_text());
        }
        // Set with the lock held. Failures before this point are returned to the caller; later
        // ones go to on_error_.
        ready_ = true;
        return {};
    }

    // A device that went away is named as such; everything else keeps the server's text.
    std::string failure_text() const {
        // The error number belongs to the whole connection, so it is read while the loop's lock is
        // still held.
        const int error = pa_context_errno(connection_->context());
        if (error == PA_ERR_NOENTITY || error == PA_ERR_KILLED) {
            return std::string(kDeviceGoneText);
        }
        return backend_error_text(pa_strerror(error));
    }

    // Wakes connect() on every change, then reports a lost stream once: going from ready to failed
    // calls on_error_, and any later change is ignored.
    static void on_state(pa_stream* stream, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        pa_threaded_mainloop_signal(self->connection_->loop(), 0);
        if (!self->ready_ || self->reported_ || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            return;
        }
        self->reported_ = true;
        if (self->on_error_) {
            self->on_error_(self->failure_text());
        }
    }

    // Empties the stream's buffer piece by piece. The bytes stay valid only until the drop, so
    // on_input_ must use or copy them before it returns.
    static void on_read(pa_stream* stream, std::size_t, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t length = 0;
            // A length of zero means the buffer is empty, and then there is nothing to drop.
            if (pa_stream_peek(stream, &data, &length) < 0 || length == 0) {
                return;
            }
            // No data with a length is a hole in the record: nothing to deliver.
            if (data && self->on_input_) {
                self->on_input_({static_cast<const std::byte*>(data), length});
            }
            // Holes must be dropped as well, or the next peek would return the same one again.
            pa_stream_drop(stream);
        }
    }

    // Fills the number of bytes the server asks for, in as many buffers as that takes, and stops
    // when less than one frame is left.
    static void on_write(pa_stream* stream, std::size_t wanted, void* userdata) {
        auto* self = static_cast<PulseStream*>(userdata);
        while (wanted >= self->frame_bytes_) {
            void* data = nullptr;
            std::size_t length = wanted;
            if (pa_stream_begin_write(stream, &data, &length) < 0 || !data) {
                return;
            }
            // Only whole frames may be written: with 8-byte frames, an offer of 4100 bytes is cut
            // to 4096, which is 1024 floats.
            length -= length % self->frame_bytes_;
            if (length == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            // The cast holds because playback streams are always made with F32. The callback has
            // to fill the whole span, since all of it is written.
            self->on_output_({static_cast<float*>(data), length / sizeof(float)});
            pa_stream_write(stream, data, length, nullptr, 0, PA_SEEK_RELATIVE);
            // The server may offer a larger buffer than was wanted; the minimum keeps the unsigned
            // count from wrapping below zero.
            wanted -= std::min(wanted, length);
        }
    }

    // Keeps the loop and context alive until the destructor has released the stream.
    std::shared_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    InputDataCallback on_input_;
    OutputDataCallback on_output_;
    StreamErrorCallback on_error_;
    // Starts at 1 so that it is never a zero divisor.
    std::size_t frame_bytes_ = 1;
    bool ready_ = false;
    bool reported_ = false;
};

}  // namespace

std::expected<std::unique_ptr<Stream>, std::string> make_pulse_record_stream(
    std::shared_ptr<PulseConnection> connection, const std::string& source,
    const StreamConfig& config, InputDataCallback on_data, StreamErrorCallback on_error) {
    auto stream = std::make_unique<PulseStream>(std::move(connection), std::move(on_error));
    // On failure the half-made stream is destroyed here, after connect() has let go of the lock
    // its destructor takes.
    if (auto connected = stream->connect_record(source, config, std::move(on_data)); !connected) {
        return std::unexpected(connected.error());
    }
    return stream;
}

std::expected<std::unique_ptr<Stream>, std::string> make_pulse_playback_stream(
    std::shared_ptr<PulseConnection> connection, const std::string& sink,
    const StreamConfig& config, OutputDataCallback on_data, StreamErrorCallback on_error) {
    // The mixer feeds floats; the server converts them to the device's own format.
    const StreamConfig fed{config.channels, config.sample_rate, SampleFormat::F32};
    auto stream = std::make_unique<PulseStream>(std::move(connection), std::move(on_error));
    if (auto connected = stream->connect_playback(sink, fed, std::move(on_data)); !connected) {
        return std::unexpected(connected.error());
    }
    return stream;
}

}  // namespace wim_dax::platform::audio
