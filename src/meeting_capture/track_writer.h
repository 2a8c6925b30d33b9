#pragma once

// A growing 16 kHz mono 16-bit track: each buffer goes where its timestamp puts it on the
// meeting clock, gaps become silence, audio that would overlap written frames is dropped. The
// header is rewritten only by sync_track_header, so the file on disk always has a valid one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "meeting_capture/meeting_records.h"
#include "platform/posix/unique_fd.h"

namespace wim_dax::meeting_capture {

class MeetingCaptureBridge;

inline constexpr std::uint32_t kTrackSampleRate = 16'000;
inline constexpr std::uint64_t kMaxTrackFrames = 460'800'000;  // eight hours
inline constexpr std::uint64_t kSilenceChunkFrames = 16'000;

struct TrackWriter {
    posix::UniqueFd file;
    TrackStats stats;
};

// Creates the file, which must not exist (0600), with a header for no frames.
std::expected<TrackWriter, std::string> open_track_writer(const std::filesystem::path& path);

std::expected<void, std::string> append_track_samples(TrackWriter& writer,
                                                      std::span<const float> samples,
                                                      std::int64_t timestamp_us,
                                                      std::uint32_t source_rate,
                                                      std::uint32_t source_channels);

std::expected<void, std::string> pad_track_to(TrackWriter& writer, std::uint64_t target_frames);

// Writes the header for `frames` and flushes the file to the device.
std::expected<void, std::string> sync_track_header(std::uint64_t frames, int fd);

// Free bytes of the volume that holds `path`.
std::expected<std::int64_t, std::string> available_disk_space(MeetingCaptureBridge& bridge,
                                                              const std::filesystem::path& path);

}  // namespace wim_dax::meeting_capture
