/*
 * Mixes a meeting's tracks into one mono file and completes tracks when their recording ends.
 * build_meeting_mix opens the inputs, takes the longer one's length, lets write_mix append blocks
 * to a partial file, has finish_track complete it and renames it last. Both inputs are read
 * strictly forward, in step with the output. The first error ends the work and is returned to the
 * caller.
 */
#include "meeting_capture/meeting_mix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "meeting_capture/meeting_files.h"

namespace wim_dax::meeting_capture {
namespace {

constexpr std::uint64_t kMixBlockFrames = 16'000;
// Maps 16-bit values to -1.0 up to just below 1.0: -32768 gives -1.0 and 16384 gives 0.5.
constexpr float kSampleScale = 1.0F / 32768.0F;

// A track read frame by frame; after its end it gives silence.
struct MixInput {
    audio_toolkit::WavReader reader;
    std::uint64_t frames = 0;

    // `frame` is only compared with the end; the value comes from the reader's current position.
    // Calls must therefore go through the frames in order, once each, starting at 0.
    std::expected<float, std::string> sample_at(std::uint64_t frame) {
        if (frame >= frames) {
            return 0.0F;
        }
        auto value = reader.read_int();
        if (!value) {
            return std::unexpected(value.error());
        }
        return static_cast<float>(*value) * kSampleScale;
    }
};

std::expected<MixInput, std::string> open_input(const std::filesystem::path& path) {
    auto reader = open_track_reader(path);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    // A channel count of 0 is taken as 1, so the division below is always defined.
    const std::uint64_t channels = std::max<std::uint16_t>(reader->spec().channels, 1);
    const std::uint64_t frames = reader->total_samples() / channels;
    return MixInput{std::move(*reader), frames};
}

std::expected<void, std::string> write_mix(TrackWriter& writer, MixInput& system,
                                           std::optional<MixInput>& microphone,
                                           std::uint64_t length) {
    std::vector<float> block;
    // The step is the size of the block just written. It is at least 1, because the body runs only
    // while `written` is below `length`, so the loop ends; length 40'000 gives blocks of 16'000,
    // 16'000 and 8'000.
    for (std::uint64_t written = 0; written < length; written += block.size()) {
        block.assign(std::min(kMixBlockFrames, length - written), 0.0F);
        for (std::size_t i = 0; i < block.size(); ++i) {
            auto s = system.sample_at(written + i);
            if (!s) {
                return std::unexpected(s.error());
            }
            block[i] = *s;
            if (microphone) {
                auto m = microphone->sample_at(written + i);
                if (!m) {
                    return std::unexpected(m.error());
                }
                // The average keeps two full-scale samples within range: 0.5 and 1.0 give 0.75.
                // The factor stays after one track has ended, so the level of the other does not
                // jump.
                block[i] = (*s + *m) * 0.5F;
            }
        }
        // Worked out from the total and not summed per block, so rounding does not build up;
        // `written` equal to kTrackSampleRate gives 1'000'000 microseconds.
        const auto timestamp = static_cast<std::int64_t>(written * 1'000'000 / kTrackSampleRate);
        if (auto appended = append_track_samples(writer, block, timestamp, kTrackSampleRate, 1);
            !appended) {
            return appended;
        }
    }
    return {};
}

}  // namespace

std::expected<audio_toolkit::WavReader, std::string> open_track_reader(
    const std::filesystem::path& path) {
    return audio_toolkit::WavReader::open_file(path);
}

// Takes the writer by value, so the file is closed on return, on the error paths too.
std::expected<TrackStats, std::string> finish_track(TrackWriter writer,
                                                    std::uint64_t target_frames) {
    if (auto padded = pad_track_to(writer, target_frames); !padded) {
        return std::unexpected(padded.error());
    }
    // Comes after the padding, so that the header is written from the final frame count.
    if (auto synced = sync_track_header(writer.stats.frames, writer.file.get()); !synced) {
        return std::unexpected(synced.error());
    }
    return writer.stats;
}

std::expected<std::uint64_t, std::string> build_meeting_mix(
    const std::filesystem::path& meeting_dir, bool include_microphone) {
    const auto mix = meeting_dir / "mix.wav";
    struct stat status {};
    if (::stat(mix.c_str(), &status) == 0) {
        return std::unexpected(
            std::string("A completed meeting mix already exists; originals were left unchanged."));
    }
    auto system = open_input(meeting_dir / "system.wav");
    if (!system) {
        return std::unexpected(system.error());
    }
    std::optional<MixInput> microphone;
    if (include_microphone) {
        auto opened = open_input(meeting_dir / "microphone.wav");
        if (!opened) {
            return std::unexpected(opened.error());
        }
        microphone = std::move(*opened);
    }
    // The longer track sets the length and the shorter one is filled with silence: 48'000 and
    // 30'000 frames give 48'000.
    const std::uint64_t length = std::max(system->frames, microphone ? microphone->frames : 0);
    const auto partial = meeting_dir / "mix.partial.wav";
    // Removes what an earlier attempt may have left; ENOENT just means there was nothing.
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(last_error_text());
    }
    auto writer = open_track_writer(partial);
    if (!writer) {
        return std::unexpected(writer.error());
    }
    if (auto mixed = write_mix(*writer, *system, microphone, length); !mixed) {
        return std::unexpected(mixed.error());
    }
    if (auto finished = finish_track(std::move(*writer), length); !finished) {
        return std::unexpected(finished.error());
    }
    // Done last, so "mix.wav" appears only once samples and header are complete. The check at the
    // top relies on this when it takes an existing file for a finished mix.
    if (::rename(partial.c_str(), mix.c_str()) != 0) {
        return std::unexpected(last_error_text());
    }
    return length;
}

}  // namespace wim_dax::meeting_capture
