#pragma once

// One clip to a raw transcript: the WAV file as 16 kHz mono samples, the timed call of the
// run's engine, custom words and filler removal.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/regression/regression_engine.h"
#include "cli/regression/regression_records.h"
#include "file_transcription/resample.h"
#include "settings/settings_types.h"

namespace wim_dax::cli::regression {

inline constexpr std::uint32_t kRegressionSampleRate = 16000;

struct RawTranscript {
    std::string text;
    std::uint64_t stt_latency_ms = 0;
    std::optional<float> stt_real_time_factor;
};

// Each group of `channels` interleaved values becomes its mean; a short last group is averaged
// over what it has.
std::vector<float> down_mix(std::vector<float> interleaved, std::uint16_t channels);

using file_transcription::resample_to_16k;

// The file as 16 kHz mono samples; integers of b bits are divided by 2^(b-1).
std::expected<std::vector<float>, std::string> read_clip_samples(const std::string& audio_path);

// Whole milliseconds, fractions dropped; 0 for a clock that went backwards.
std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration elapsed);

// Absent unless the clip's duration is positive.
std::optional<float> real_time_factor(std::uint64_t latency_ms, float duration_secs);

std::expected<std::string, std::string> transcribe_regression_samples(
    const settings::AppSettings& settings, RegressionEngine& engine, std::vector<float> samples);

std::expected<RawTranscript, std::string> transcribe_entry_audio(
    const settings::AppSettings& settings, RegressionEngine& engine, const RegressionEntry& entry);

}  // namespace wim_dax::cli::regression
