#pragma once

// The end of a recording's tracks and the single mix that listening and transcription use.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "audio_toolkit/wav_reader.h"
#include "meeting_capture/track_writer.h"

namespace wim_dax::meeting_capture {

// Pads to `target_frames`, writes the final header, flushes and closes the file in any case.
std::expected<TrackStats, std::string> finish_track(TrackWriter writer,
                                                    std::uint64_t target_frames);

// Builds "mix.wav" from "system.wav" (and "microphone.wav" at half level each when included)
// through "mix.partial.wav"; an existing mix is never replaced. Gives the mix's frames.
std::expected<std::uint64_t, std::string> build_meeting_mix(
    const std::filesystem::path& meeting_dir, bool include_microphone);

std::expected<audio_toolkit::WavReader, std::string> open_track_reader(
    const std::filesystem::path& path);

}  // namespace wim_dax::meeting_capture
