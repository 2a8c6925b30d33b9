#pragma once

// Word alignment of cached units: one run of the aligner script in the Reader's Python for all
// units still without a word-timing file, under a time limit. A failure is only logged.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader_helper_runner.h"

namespace wim_dax::tts::reader_audio {

inline constexpr std::string_view kReaderAlignTag = "reader-align-v2|faster-whisper==1.0.3";

struct PendingAlignment {
    std::filesystem::path wav;
    std::string text;  // trimmed
};

// The manifest's compact text: keys in byte order, paths as UTF-8 with U+FFFD for other bytes.
std::string reader_alignment_manifest(const std::vector<PendingAlignment>& pending,
                                      const std::optional<std::string>& language);

// The hash-checked requirements file of the aligner: WIM_DAX_READER_ALIGN_REQUIREMENTS when set,
// else the build's; none when neither names one.
std::optional<std::filesystem::path> reader_align_requirements();

// Runs `python script --manifest manifest` to its end or to `limit` (then it is killed), and
// removes the manifest afterwards.
std::expected<reader::FinishedChild, std::string> run_reader_aligner(
    const std::filesystem::path& python, const std::filesystem::path& script,
    const std::filesystem::path& manifest, std::chrono::milliseconds limit);

// Aligns the units; any failure is logged as "Reader word alignment skipped: {}".
void align_reader_audio_units(const std::vector<PendingAlignment>& pending,
                              const std::optional<std::string>& language,
                              std::chrono::milliseconds base_limit);

}  // namespace wim_dax::tts::reader_audio
