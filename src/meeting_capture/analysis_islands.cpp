/*
 * Finds the stretches of sound in one block of a meeting track and writes them to temporary WAV
 * files. export_analysis_islands checks the track, reads the block with a margin on both sides,
 * has find_active_ranges pick the sound and hands each range to write_analysis_island, which also
 * notes the silent runs inside it. first_sound_ms uses those runs to move a timestamp onto the
 * sound. Ranges and runs are sample indexes, while offsets and durations are milliseconds of 16
 * samples each.
 */
#include "meeting_capture/analysis_islands.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <iterator>

#include "audio_toolkit/wav_header.h"
#include "meeting_capture/meeting_files.h"
#include "platform/posix/write_all.h"

namespace wim_dax::meeting_capture {
namespace {

constexpr std::uint64_t kSamplesPerMs = 16;
// A block is 300,000 ms, or 4,800,000 samples; the added margin lets a sound near the block's end
// keep its second of context.
constexpr std::uint64_t kWindowReachSamples = 4'800'000 + kIslandMarginSamples;

// |sample| > 16, as one unsigned comparison.
bool is_active(std::int16_t sample) {
    // Adding 16 maps -16..16 onto 0..32, and anything lower wraps to a huge unsigned value: 17
    // gives 33 and -17 gives 4,294,967,295, both above 32. The sum is taken in 32 bits, so 32,767
    // + 16 does not overflow.
    return static_cast<std::uint32_t>(std::int32_t{sample} + kActivityThreshold) >
           static_cast<std::uint32_t>(2 * kActivityThreshold);
}

// The first active sample of [from, to), or `to`.
std::size_t next_active(std::span<const std::int16_t> samples, std::size_t from, std::size_t to) {
    const std::int16_t* data = samples.data();
    while (from < to && !is_active(data[from])) {
        ++from;
    }
    return from;
}

std::uint64_t samples_to_ms(std::uint64_t samples) {
    return samples * 1'000 / 16'000;
}

bool is_meeting_format(const audio_toolkit::WavSpec& spec) {
    return spec.channels == 1 && spec.sample_rate == 16'000 && spec.bits_per_sample == 16 &&
           spec.format == audio_toolkit::WavSampleFormat::Int;
}

std::expected<std::vector<std::int16_t>, std::string> read_window(audio_toolkit::WavReader& reader,
                                                                  std::uint64_t start,
                                                                  std::uint64_t end) {
    if (auto sought = reader.seek_to_sample(static_cast<std::uint32_t>(start)); !sought) {
        return std::unexpected(sought.error());
    }
    std::vector<std::int16_t> samples(static_cast<std::size_t>(end - start));
    auto read = reader.read_int16(samples);
    if (!read) {
        return std::unexpected(read.error());
    }
    samples.resize(*read);  // the data may end early
    return samples;
}

std::string island_wav_bytes(std::span<const std::int16_t> samples,
                             const audio_toolkit::WavSpec& format) {
    std::string bytes = audio_toolkit::pcm16_mono_wav_header(
        format.sample_rate, static_cast<std::uint32_t>(samples.size() * 2));
    // WAV samples are little-endian, so on a little-endian machine the memory is copied as it is;
    // elsewhere each sample is written low byte first.
    if constexpr (std::endian::native == std::endian::little) {
        const auto* raw = reinterpret_cast<const char*>(samples.data());
        bytes.append(raw, samples.size() * 2);
        return bytes;
    }
    bytes.reserve(bytes.size() + samples.size() * 2);
    for (const std::int16_t sample : samples) {
        audio_toolkit::append_le16(bytes, static_cast<std::uint16_t>(sample));
    }
    return bytes;
}

}  // namespace

IslandFile& IslandFile::operator=(IslandFile&& other) noexcept {
    if (this != &other) {
        // The file held until now must be deleted first, or it would stay on disk with no owner.
        // The check above keeps a self-assignment from deleting the very file being kept.
        remove();
        path_ = std::move(other.path_);
        file_ = std::move(other.file_);
    }
    return *this;
}

IslandFile::~IslandFile() {
    remove();
}

void IslandFile::remove() {
    // The descriptor doubles as the mark of ownership: without one the path is left alone.
    if (!file_) {
        return;
    }
    file_.reset();
    ::unlink(path_.c_str());
}

std::vector<std::pair<std::size_t, std::size_t>> find_active_ranges(
    std::span<const std::int16_t> samples) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::size_t first = next_active(samples, 0, samples.size());
    if (first == samples.size()) {
        return ranges;
    }
    std::size_t last_end = samples.size();
    // The sample at `first` is active, so this backward walk stops there at the latest and cannot
    // run below index zero.
    while (!is_active(samples[last_end - 1])) {
        --last_end;
    }
    std::size_t range_start = first;
    std::size_t i = first;
    while (i < last_end) {
        if (is_active(samples[i])) {
            ++i;
            continue;
        }
        // The sample before last_end is active, so every silent run ends before it.
        const std::size_t run_end = next_active(samples, i, last_end);
        // Silence of 240,000 samples (15 s) or more closes the range at its first silent sample;
        // anything shorter stays inside the range.
        if (run_end - i >= kIslandGapSamples) {
            ranges.emplace_back(range_start, i);
            range_start = run_end;
        }
        i = run_end;
    }
    ranges.emplace_back(range_start, last_end);
    // Gaps are at least 240,000 samples and two margins take 32,000, so widened ranges cannot
    // overlap. With 320,000 samples and sound in 20,000..50,000 and 300,000..310,000, the result
    // is 4,000..66,000 and 284,000..320,000, the last end cut to the buffer.
    for (auto& [start, end] : ranges) {
        start = start < kIslandMarginSamples ? 0 : start - kIslandMarginSamples;
        end = std::min(end + kIslandMarginSamples, samples.size());
    }
    return ranges;
}

std::vector<std::pair<std::size_t, std::size_t>> find_quiet_runs(
    std::span<const std::int16_t> samples) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < samples.size();) {
        if (is_active(samples[i])) {
            ++i;
            continue;
        }
        const std::size_t run_end = next_active(samples, i, samples.size());
        // Runs come out ascending and disjoint, which the binary search in first_sound_ms relies
        // on. Silence at the very start and end of the samples counts too.
        if (run_end - i >= kQuietRunSamples) {
            runs.emplace_back(i, run_end);
        }
        i = run_end;
    }
    return runs;
}

std::uint64_t first_sound_ms(const AnalysisIsland& island, std::uint64_t start_ms,
                             std::uint64_t end_ms) {
    const std::uint64_t at = start_ms * kSamplesPerMs;
    // The last run that starts at or before `at` is the only one that can contain it.
    const auto after = std::ranges::upper_bound(island.quiet_runs, at, {},
                                                [](const auto& run) { return run.first; });
    if (after == island.quiet_runs.begin() || std::prev(after)->second <= at) {
        return start_ms;
    }
    // With a run of 0..16,000 and start_ms 200, `at` is 3,200 and the result is 1,000 ms, or 700
    // when end_ms is 700. The outer max matters when end_ms lies before start_ms: the time never
    // moves backwards.
    return std::max(start_ms, std::min(samples_to_ms(std::prev(after)->second), end_ms));
}

std::expected<AnalysisIsland, std::string> write_analysis_island(
    const std::filesystem::path& directory, std::span<const std::int16_t> samples,
    std::size_t start, std::size_t end, std::size_t window_start,
    const audio_toolkit::WavSpec& format) {
    // mkostemps fills in the six X in place, so this has to be a writable string; the 4 passed to
    // it is the length of ".wav".
    std::string name = (directory / "meeting-analysis-XXXXXX.wav").string();
    // mkostemps draws a fresh name on a clash and creates the file O_EXCL with mode 0600.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_error_text());
    }
    // Ownership is taken before writing, so a failed write deletes the half-written file. The
    // error text is built before that cleanup, which could change errno.
    IslandFile file(name, posix::UniqueFd(fd));
    const auto island = samples.subspan(start, end - start);
    if (!posix::write_all(file.fd(), island_wav_bytes(island, format))) {
        return std::unexpected(last_error_text());
    }
    // The offset counts from the start of the track, hence window_start + start, while quiet_runs
    // count from the island's own first sample.
    return AnalysisIsland{.offset_ms = samples_to_ms(window_start + start),
                          .duration_ms = samples_to_ms(end - start),
                          .file = std::move(file),
                          .quiet_runs = find_quiet_runs(island)};
}

std::expected<std::vector<AnalysisIsland>, std::string> export_analysis_islands(
    const std::filesystem::path& track_path, std::uint64_t block_start_ms) {
    struct stat entry {};
    // lstat does not follow a symbolic link, so a link in the track's place is refused as not
    // being a regular file.
    if (::lstat(track_path.c_str(), &entry) != 0) {
        return std::unexpected(last_error_text());
    }
    if (!S_ISREG(entry.st_mode) || static_cast<std::uint64_t>(entry.st_size) > kMaxTrackFileBytes) {
        return std::unexpected(std::string("Invalid meeting track."));
    }
    auto reader = audio_toolkit::WavReader::open_file(track_path);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    const audio_toolkit::WavSpec format = reader->spec();
    if (!is_meeting_format(format)) {
        return std::unexpected(std::string("Meeting track must be 16 kHz mono PCM."));
    }
    const std::uint64_t block_sample = block_start_ms * kSamplesPerMs;
    // A block start of 300,000 ms gives block_sample 4,800,000 and, in a long enough track, the
    // window 4,784,000..9,616,000. Neighbouring windows share two seconds, so a sound there can
    // appear in the islands of both blocks. The first block has no earlier samples and starts at
    // 0.
    const std::uint64_t window_start =
        block_sample > kIslandMarginSamples ? block_sample - kIslandMarginSamples : 0;
    const std::uint64_t window_end =
        std::min<std::uint64_t>(reader->total_samples(), block_sample + kWindowReachSamples);
    std::vector<AnalysisIsland> islands;
    // A window beginning at or past the end of the track yields an empty list, not an error.
    if (window_start >= window_end) {
        return islands;
    }
    auto samples = read_window(*reader, window_start, window_end);
    if (!samples) {
        return std::unexpected(samples.error());
    }
    const auto directory = track_path.parent_path();
    // A bare file name has no parent path, and the islands are created in the track's own folder.
    if (directory.empty()) {
        return std::unexpected(std::string("Missing track directory"));
    }
    for (const auto& [start, end] : find_active_ranges(*samples)) {
        auto island = write_analysis_island(directory, *samples, start, end,
                                            static_cast<std::size_t>(window_start), format);
        if (!island) {
            return std::unexpected(island.error());  // the islands so far go with the vector
        }
        islands.push_back(std::move(*island));
    }
    return islands;
}

}  // namespace wim_dax::meeting_capture
