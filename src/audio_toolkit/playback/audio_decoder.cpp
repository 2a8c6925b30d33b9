/*
 * Audio is pulled from an open file through FFmpeg: the callbacks feed the demuxer, its packets
 * feed the decoder, and the resampler turns decoded frames into interleaved floats kept in
 * `pending`. Both ways of opening fill in a Codec and pass it to start, which wraps it in an
 * AudioDecoder only if the whole pipeline could be built. read copies from `pending` and calls
 * refill when that is used up, so decoding advances only as far as the reader asks.
 */
#include "audio_toolkit/playback/audio_decoder.h"

#include <algorithm>
#include <cerrno>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace wim_dax::audio_toolkit::playback {
namespace {

constexpr int kReadBuffer = 8192;

// The buffer is freed through the context because libavformat may have replaced the one it was
// given, and avio_context_free does not free it.
struct IoContextFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
// Closing leaves a caller-supplied AVIOContext alone, so that one needs its own deleter.
struct FormatContextClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct ResamplerFree {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Owns a channel layout for as long as it is needed.
struct ChannelLayout {
    // Zeroed from the start, so the destructor is valid even if no layout was ever stored.
    AVChannelLayout layout{};
    ChannelLayout() = default;
    // A layout can own heap memory, which two copies would both free.
    ChannelLayout(const ChannelLayout&) = delete;
    ChannelLayout& operator=(const ChannelLayout&) = delete;
    ~ChannelLayout() { av_channel_layout_uninit(&layout); }
};

std::string error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int read_file(void* opaque, std::uint8_t* buffer, int size) {
    auto* file = static_cast<std::FILE*>(opaque);
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), file);
    // A short read is returned as it is; only zero bytes raise the question of error or end.
    // libavformat expects AVERROR_EOF for the end, not 0.
    if (got == 0) {
        return std::ferror(file) ? AVERROR(EIO) : AVERROR_EOF;
    }
    return static_cast<int>(got);
}

// MP4 files often keep their index after the audio, so the container must be able to seek.
std::int64_t seek_file(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(opaque);
    // A size query must not move the stream, so the position is noted, the end measured and the
    // position restored.
    if ((whence & AVSEEK_SIZE) != 0) {
        const off_t here = ::ftello(file);
        if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0) {
            return AVERROR(errno);
        }
        const off_t size = ::ftello(file);
        ::fseeko(file, here, SEEK_SET);
        return size;
    }
    // AVSEEK_FORCE is an FFmpeg flag mixed into whence; fseeko needs the bare SEEK_ value.
    if (::fseeko(file, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) {
        return AVERROR(errno);
    }
    return ::ftello(file);
}

}  // namespace

// Everything one decoding run needs. The member order matters: destruction goes from last to
// first, so the format closes while its I/O context still exists, and that context goes before the
// file it reads.
struct AudioDecoder::Codec {
    File file;
    std::unique_ptr<AVIOContext, IoContextFree> io;
    std::unique_ptr<AVFormatContext, FormatContextClose> format;
    std::unique_ptr<AVCodecContext, CodecContextFree> decoder;
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    int stream = -1;
    bool native = false;  // the stream's own layout and rate
    // Set by the caller of open, or taken from the stream when `native` is set; the same holds for
    // sample_rate.
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 0;
    // Interleaved samples not yet handed out; pending_at is the index of the next one, counted in
    // floats and not in frames.
    std::vector<float> pending;
    std::size_t pending_at = 0;
    // Two stages of ending: input_done means the decoder was told that no packets follow, finished
    // that the resampler's tail has been taken too.
    bool input_done = false;
    bool finished = false;

    std::expected<void, std::string> open();
    // Decodes until converted samples are pending; false once the audio has ended.
    bool refill();
    void convert(const std::uint8_t** input, int input_frames);
};

std::expected<void, std::string> AudioDecoder::Codec::open() {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kReadBuffer));
    AVIOContext* made_io = buffer ? avio_alloc_context(buffer, kReadBuffer, 0, file.get(),
                                                       read_file, nullptr, seek_file)
                                  : nullptr;
    if (!made_io) {
        // Without a context nothing else owns the buffer; av_free accepts null, so this covers
        // both failures.
        av_free(buffer);
        return std::unexpected(error_text(AVERROR(ENOMEM)));
    }
    io.reset(made_io);

    AVFormatContext* made_format = avformat_alloc_context();
    if (!made_format) {
        return std::unexpected(error_text(AVERROR(ENOMEM)));
    }
    // Must be set before opening, so that libavformat reads through the callbacks and needs no
    // path.
    made_format->pb = io.get();
    // No name is given, so only the content decides the container.
    if (const int opened = avformat_open_input(&made_format, nullptr, nullptr, nullptr);
        opened < 0) {
        return std::unexpected(error_text(opened));
    }
    // Ownership is taken only now because avformat_open_input frees the context itself when it
    // fails; holding it earlier would free it twice.
    format.reset(made_format);
    if (const int found = avformat_find_stream_info(format.get(), nullptr); found < 0) {
        return std::unexpected(error_text(found));
    }
    const AVCodec* codec = nullptr;
    // Picks the stream together with a decoder for it; a negative result means there is no audio
    // stream or no decoder for one.
    stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0) {
        return std::unexpected(error_text(stream));
    }
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder) {
        return std::unexpected(error_text(AVERROR(ENOMEM)));
    }
    if (const int copied =
            avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar);
        copied < 0) {
        return std::unexpected(error_text(copied));
    }
    if (const int opened = avcodec_open2(decoder.get(), codec, nullptr); opened < 0) {
        return std::unexpected(error_text(opened));
    }

    ChannelLayout in;
    ChannelLayout out;
    // Such a stream states only how many channels it has. The default layout for that number,
    // stereo for 2, gives the resampler positions to mix between.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&in.layout, decoder->ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(&in.layout, &decoder->ch_layout);
    }
    // With equal layouts and rates on both sides, only the sample format is converted.
    if (native) {
        av_channel_layout_copy(&out.layout, &in.layout);
        channels = static_cast<std::uint16_t>(std::max(in.layout.nb_channels, 1));
        sample_rate = static_cast<std::uint32_t>(decoder->sample_rate);
    } else {
        av_channel_layout_default(&out.layout, channels);
    }
    SwrContext* made_resampler = nullptr;
    // AV_SAMPLE_FMT_FLT is the packed format, which is why convert gets by with a single output
    // pointer.
    if (const int made = swr_alloc_set_opts2(&made_resampler, &out.layout, AV_SAMPLE_FMT_FLT,
                                             static_cast<int>(sample_rate), &in.layout,
                                             decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        made < 0) {
        return std::unexpected(error_text(made));
    }
    resampler.reset(made_resampler);
    // A mono source is heard at its own level on every channel, not lowered as a centre channel.
    if (in.layout.nb_channels == 1) {
        // One weight per output channel, as there is one input: stereo output gets {1.0, 1.0}. The
        // matrix has to be set before swr_init.
        const std::vector<double> copies(channels, 1.0);
        swr_set_matrix(resampler.get(), copies.data(), 1);
    }
    if (const int ready = swr_init(resampler.get()); ready < 0) {
        return std::unexpected(error_text(ready));
    }
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!frame || !packet) {
        return std::unexpected(error_text(AVERROR(ENOMEM)));
    }
    return {};
}

// Appends converted samples to `pending`. A null input with 0 frames draws out what the resampler
// still holds.
void AudioDecoder::Codec::convert(const std::uint8_t** input, int input_frames) {
    const int room = swr_get_out_samples(resampler.get(), input_frames);
    if (room <= 0) {
        return;
    }
    const std::size_t start = pending.size();
    // Grown to the upper bound first and trimmed to the real count below: with room for 1200
    // stereo frames and 1114 delivered, 2400 floats shrink to 2228. A failed conversion adds
    // nothing.
    pending.resize(start + static_cast<std::size_t>(room) * channels);
    auto* output = reinterpret_cast<std::uint8_t*>(pending.data() + start);
    const int got = swr_convert(resampler.get(), &output, room, input, input_frames);
    pending.resize(start + static_cast<std::size_t>(std::max(got, 0)) * channels);
}

bool AudioDecoder::Codec::refill() {
    pending.clear();
    pending_at = 0;
    while (pending.empty()) {
        if (finished) {
            return false;
        }
        // Frames are asked for before a packet is sent, since one packet may yield several frames
        // and a decoder with unread output can refuse more input.
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0) {
            // The resampler may hold back all of a short frame; `pending` then stays empty and the
            // loop goes on.
            convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            continue;
        }
        if (received != AVERROR(EAGAIN) || input_done) {
            // The end, or a decoder that cannot go on: what the resampler holds is the tail.
            convert(nullptr, 0);
            // If the tail held samples, the loop ends and they are delivered first; the next
            // refill then answers false.
            finished = true;
            continue;
        }
        // Any read failure counts as the end of the input. The null packet makes the decoder
        // release the frames it has kept back.
        if (av_read_frame(format.get(), packet.get()) < 0) {
            avcodec_send_packet(decoder.get(), nullptr);
            input_done = true;
            continue;
        }
        // A packet the decoder refuses is skipped; the next one may decode.
        if (packet->stream_index == stream) {
            avcodec_send_packet(decoder.get(), packet.get());
        }
        // Packets of other streams, such as video, arrive here too and are released unused.
        av_packet_unref(packet.get());
    }
    return true;
}

AudioDecoder::AudioDecoder(std::unique_ptr<Codec> codec) : codec_(std::move(codec)) {}
// Defined here, where Codec is a complete type, as destroying the unique_ptr requires.
AudioDecoder::~AudioDecoder() = default;

std::expected<std::unique_ptr<AudioDecoder>, std::string> AudioDecoder::start(
    std::unique_ptr<Codec> codec) {
    // On failure the codec is destroyed on return, along with whatever part of the pipeline it had
    // built.
    if (auto opened = codec->open(); !opened) {
        return std::unexpected(opened.error());
    }
    return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(codec)));
}

std::expected<std::unique_ptr<AudioDecoder>, std::string> AudioDecoder::open(
    File file, std::uint16_t channels, std::uint32_t sample_rate) {
    auto codec = std::make_unique<Codec>();
    codec->file = std::move(file);
    // Zero channels are treated as one, so the layout and the buffer sizes never work with none.
    codec->channels = std::max<std::uint16_t>(channels, 1);
    codec->sample_rate = sample_rate;
    return start(std::move(codec));
}

std::expected<std::unique_ptr<AudioDecoder>, std::string> AudioDecoder::open_native(File file) {
    auto codec = std::make_unique<Codec>();
    codec->file = std::move(file);
    codec->native = true;
    return start(std::move(codec));
}

std::uint16_t AudioDecoder::channels() const {
    return codec_->channels;
}

std::uint32_t AudioDecoder::sample_rate() const {
    return codec_->sample_rate;
}

// Fills `out` completely unless the audio ends, so a short count marks the end and later calls
// return 0. A request may stop in the middle of a frame: taking 5 of 8 pending floats leaves 3 for
// the next call.
std::size_t AudioDecoder::read(std::span<float> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        if (codec_->pending_at == codec_->pending.size() && !codec_->refill()) {
            break;
        }
        const std::size_t count =
            std::min(out.size() - filled, codec_->pending.size() - codec_->pending_at);
        std::copy_n(codec_->pending.begin() + static_cast<std::ptrdiff_t>(codec_->pending_at),
                    count, out.begin() + static_cast<std::ptrdiff_t>(filled));
        codec_->pending_at += count;
        filled += count;
    }
    return filled;
}

}  // namespace wim_dax::audio_toolkit::playback
