#pragma once

// Repair of a meeting track left half-written: the recorder streams 16 kHz mono 16-bit PCM
// behind a 44-byte header whose two size fields are placeholders until the track is finished.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "meeting_capture/meeting_records.h"

namespace wim_dax::app {

inline constexpr std::uint64_t kPartialTrackHeaderBytes = 44;
// The header and eight hours of audio, the recorder's limit.
inline constexpr std::uint64_t kMaxPartialTrackBytes = 921'600'044;

// The header of a track with `data_bytes` of samples.
std::array<std::uint8_t, 44> partial_track_header(std::uint32_t data_bytes);

// Repairs "<track>.partial.wav" in place and renames it to "<track>.wav" unless that exists;
// records the track's length in the session. A track that cannot be repaired stays as it is and
// the session's error says why. Fails only when the rename fails, which ends the whole run.
std::expected<void, std::string> finalize_partial_track(const std::filesystem::path& meeting_dir,
                                                        meeting_capture::MeetingSession& session,
                                                        std::string_view track);

}  // namespace wim_dax::app
