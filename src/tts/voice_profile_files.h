#pragma once

// The write side of the voice profile store: the normalised reference recording (mono 24 kHz
// 16-bit PCM) and `profile.json`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tts/voice_profiles.h"

namespace wim_dax::tts {

inline constexpr std::uint32_t kReferenceSampleRate = 24'000;

// Linear interpolation between neighbours; the result clamped to -1 .. 1. Empty input and
// equal rates give an unchanged copy.
std::vector<float> resample_linear(std::span<const float> samples, std::uint32_t from_rate,
                                   std::uint32_t to_rate);

// Samples already at 24 kHz, each clamped, scaled by 32767 and rounded half away from zero.
std::expected<void, std::string> write_normalized_reference_wav(const std::filesystem::path& path,
                                                                std::span<const float> samples);

// The record as `profile.json` writes it: keys in their fixed order, two-space indentation,
// absent values and non-finite numbers as null.
std::string profile_json_text(const StoredTtsVoiceProfile& profile);

// Replaces `profile.json` in the existing folder as a whole, never leaving half a record.
std::expected<void, std::string> save_voice_profile(const std::filesystem::path& profile_dir,
                                                    const StoredTtsVoiceProfile& profile);

}  // namespace wim_dax::tts
