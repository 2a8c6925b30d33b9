#pragma once

// The stretches of sound in one five-minute block of a meeting track, each cut into a temporary
// WAV file beside the track, so that the recogniser never hears long silences.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "audio_toolkit/wav_reader.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::meeting_capture {

inline constexpr std::uint64_t kBlockMs = 300'000;
inline constexpr std::uint64_t kMaxTrackFileBytes = 921'600'044;  // eight hours and a header
inline constexpr std::size_t kIslandMarginSamples = 16'000;       // one second on each side
inline constexpr std::size_t kIslandGapSamples = 240'000;         // a silence that splits islands
inline constexpr std::int32_t kActivityThreshold = 16;
inline constexpr std::size_t kQuietRunSamples = 160;  // 10 ms; shorter is a wave crossing zero

// An island file on disk; closed and deleted when the island goes.
class IslandFile {
public:
    IslandFile(std::filesystem::path path, posix::UniqueFd file)
        : path_(std::move(path)), file_(std::move(file)) {}
    IslandFile(IslandFile&& other) noexcept = default;
    IslandFile& operator=(IslandFile&& other) noexcept;
    IslandFile(const IslandFile&) = delete;
    IslandFile& operator=(const IslandFile&) = delete;
    ~IslandFile();

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return file_.get(); }

private:
    void remove();

    std::filesystem::path path_;
    posix::UniqueFd file_;
};

struct AnalysisIsland {
    std::uint64_t offset_ms = 0;  // on the meeting's timeline
    std::uint64_t duration_ms = 0;
    IslandFile file;
    // Silent runs of at least kQuietRunSamples, sample index pairs within the island.
    std::vector<std::pair<std::size_t, std::size_t>> quiet_runs;
};

// Sample index pairs, end exclusive, of the silent runs of at least kQuietRunSamples.
std::vector<std::pair<std::size_t, std::size_t>> find_quiet_runs(
    std::span<const std::int16_t> samples);

// `start_ms` (from the island's start) moved to the end of the silent run it falls in, never past
// `end_ms`. A recogniser stamps a passage where its window or a pause begins, which in an island
// is often the silent margin before the voice.
std::uint64_t first_sound_ms(const AnalysisIsland& island, std::uint64_t start_ms,
                             std::uint64_t end_ms);

// Sample index pairs, end exclusive, of the sound in `samples`, widened by the margins.
std::vector<std::pair<std::size_t, std::size_t>> find_active_ranges(
    std::span<const std::int16_t> samples);

// samples[start..end) as a new private "meeting-analysis-XXXXXX.wav" in `directory`.
std::expected<AnalysisIsland, std::string> write_analysis_island(
    const std::filesystem::path& directory, std::span<const std::int16_t> samples,
    std::size_t start, std::size_t end, std::size_t window_start,
    const audio_toolkit::WavSpec& format);

// The islands of the block starting at `block_start_ms`, in order; blocking.
std::expected<std::vector<AnalysisIsland>, std::string> export_analysis_islands(
    const std::filesystem::path& track_path, std::uint64_t block_start_ms);

}  // namespace wim_dax::meeting_capture
