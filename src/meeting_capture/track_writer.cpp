/*
 * Writes meeting audio into a WAV file, adding samples only at its end. append_track_samples turns
 * a timestamp into a frame position, pads up to it, drops what overlaps and writes the rest as
 * 16-bit samples, while TrackStats counts what happened. stats.frames must match the audio already
 * written, because both padding and overlap are worked out from it. The file offset has to rest at
 * the end, which sync_track_header restores after rewriting the header.
 */
#include "meeting_capture/track_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "audio_toolkit/wav_header.h"
#include "meeting_capture/meeting_capture_bridge.h"
#include "meeting_capture/meeting_files.h"
#include "platform/posix/write_all.h"

namespace wim_dax::meeting_capture {
namespace {

constexpr std::string_view kEightHourLimit = "Meeting reached the eight-hour recording limit.";

std::string header_for(std::uint64_t frames) {
    // Two bytes a frame; at kMaxTrackFrames that is 921,600,000, which fits the 32-bit size.
    return audio_toolkit::pcm16_mono_wav_header(kTrackSampleRate,
                                                static_cast<std::uint32_t>(frames * 2));
}

std::uint64_t start_frame(std::int64_t timestamp_us) {
    const auto us = static_cast<std::uint64_t>(std::max<std::int64_t>(timestamp_us, 0));
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Saturates instead of overflowing in the multiplication. A timestamp of 250,000 us gives
    // 4,000,000,000 / 1,000,000 = frame 4,000.
    const std::uint64_t scaled = us > kMax / kTrackSampleRate ? kMax : us * kTrackSampleRate;
    return scaled / 1'000'000;
}

void note_distinct(std::vector<std::int32_t>& seen, std::uint32_t value) {
    const auto v = static_cast<std::int32_t>(value);
    if (std::ranges::find(seen, v) == seen.end()) {
        seen.push_back(v);
    }
}

// Clamped to [-1, 1], non-finite as 0; times 32767, halves away from zero.
std::int16_t to_pcm(float sample, float& peak) {
    const float s = std::isfinite(sample) ? std::clamp(sample, -1.0F, 1.0F) : 0.0F;
    peak = std::max(peak, std::fabs(s));
    return static_cast<std::int16_t>(std::lround(static_cast<double>(s) * 32767.0));
}

}  // namespace

std::expected<TrackWriter, std::string> open_track_writer(const std::filesystem::path& path) {
    TrackWriter writer;
    writer.file.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!writer.file) {
        return std::unexpected(last_error_text());
    }
    if (!posix::write_all(writer.file.get(), header_for(0))) {
        return std::unexpected(last_error_text());
    }
    return writer;
}

std::expected<void, std::string> append_track_samples(TrackWriter& writer,
                                                      std::span<const float> samples,
                                                      std::int64_t timestamp_us,
                                                      std::uint32_t source_rate,
                                                      std::uint32_t source_channels) {
    // Up to one second before the meeting clock is tolerated and treated as frame 0.
    if (timestamp_us < -1'000'000) {
        return std::unexpected(std::string("Audio clock is incompatible with the meeting clock."));
    }
    const std::uint64_t start = start_frame(timestamp_us);
    // The first test keeps the subtraction in the second from wrapping, and both run before any
    // statistic or byte changes.
    if (start > kMaxTrackFrames || samples.size() > kMaxTrackFrames - start) {
        return std::unexpected(std::string(kEightHourLimit));
    }
    TrackStats& stats = writer.stats;
    if (!stats.first_timestamp_us) {
        stats.first_timestamp_us = timestamp_us;
    }
    note_distinct(stats.source_sample_rates, source_rate);
    note_distinct(stats.source_channel_counts, source_channels);
    if (auto padded = pad_track_to(writer, start); !padded) {
        return padded;
    }
    // With 1,600 frames written and a buffer of 320 starting at frame 1,500, the overlap is 100:
    // the first 100 samples are dropped and 220 follow, ending at 1,820.
    const std::uint64_t overlap = stats.frames > start ? stats.frames - start : 0;
    const std::size_t skip =
        static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), overlap));
    stats.overlap_frames += skip;
    const auto kept = samples.subspan(skip);
    std::string bytes(kept.size() * 2, '\0');
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(to_pcm(kept[i], stats.peak));
        // Low byte first, as WAV wants: 0.5 becomes 16,384, written as 0x00 0x40.
        bytes[2 * i] = static_cast<char>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(value >> 8);
    }
    if (!posix::write_all(writer.file.get(), bytes)) {
        return std::unexpected(last_error_text());
    }
    // Counted after the write succeeds; received_frames leaves out both dropped overlap and
    // inserted silence.
    stats.frames += kept.size();
    stats.received_frames += kept.size();
    return {};
}

std::expected<void, std::string> pad_track_to(TrackWriter& writer, std::uint64_t target_frames) {
    if (target_frames > kMaxTrackFrames) {
        return std::unexpected(std::string(kEightHourLimit));
    }
    static const std::string kSilence(kSilenceChunkFrames * 2, '\0');
    TrackStats& stats = writer.stats;
    while (stats.frames < target_frames) {
        // A gap of 40,000 frames goes out as 16,000, 16,000 and 8,000. A target already reached
        // writes nothing.
        const std::uint64_t chunk = std::min(target_frames - stats.frames, kSilenceChunkFrames);
        if (!posix::write_all(writer.file.get(), std::string_view(kSilence).substr(0, chunk * 2))) {
            return std::unexpected(last_error_text());
        }
        stats.frames += chunk;
        stats.inserted_silence_frames += chunk;
    }
    return {};
}

std::expected<void, std::string> sync_track_header(std::uint64_t frames, int fd) {
    const std::string header = header_for(frames);
    // Appending writes at the current offset, so without the second seek the next samples would
    // overwrite the start of the audio.
    if (::lseek(fd, 0, SEEK_SET) < 0 || !posix::write_all(fd, header) ||
        ::lseek(fd, 0, SEEK_END) < 0) {
        return std::unexpected(last_error_text());
    }
    return flush_to_device(fd);
}

std::expected<std::int64_t, std::string> available_disk_space(MeetingCaptureBridge& bridge,
                                                              const std::filesystem::path& path) {
    const std::string& text = path.native();
    // A C string ends at the first nul, so the bridge could measure a different, shorter path.
    if (text.find('\0') != std::string::npos) {
        return std::unexpected(std::string("nul byte found in provided data"));
    }
    const std::int64_t space = bridge.available_space(text);
    if (space < 0) {
        return std::unexpected(
            std::string("Could not check free disk space for meeting recordings."));
    }
    return space;
}

}  // namespace wim_dax::meeting_capture
