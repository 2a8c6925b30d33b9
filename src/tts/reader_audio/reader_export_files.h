#pragma once

// The files of a Reader export: the temporary WAV beside the destination, the silence between
// units, and the move of the finished file onto the destination.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "audio_toolkit/pcm16_wav_stream.h"

namespace wim_dax::tts::reader_audio {

inline constexpr std::uint64_t kReaderUnitGapSamples = 2'880;

// The file name up to its last dot (the whole name without a dot, or when its only dot comes
// first); empty for a path that ends in no file name.
std::string reader_file_stem(const std::filesystem::path& path);

// The stem when it is UTF-8 and not blank, else the whole path.
std::string audiobook_title_from_path(const std::filesystem::path& path);

// "{stem}.wimdax-{uuid}.tmp.wav" in the output's folder ("reader-export" without a stem).
std::filesystem::path reader_export_temp_wav_path(const std::filesystem::path& output);

// Created exclusively and private to this user; "WAV write error: {}" on failure.
std::expected<audio_toolkit::Pcm16WavStream, std::string> create_reader_export_wav(
    const std::filesystem::path& path);

std::expected<void, std::string> write_wav_silence(audio_toolkit::Pcm16WavStream& writer,
                                                   std::uint64_t count);

// 24 kHz samples as milliseconds, rounded half away from zero and held to 32 bits.
std::uint32_t reader_samples_to_ms(std::uint64_t samples);

// Renames the finished file over the destination, which is replaced in one step. Across file
// systems it copies to a sibling of the destination first; the destination is never removed
// beforehand, so a failed move leaves what stood there.
std::expected<void, std::string> move_export_into_place(const std::filesystem::path& temporary,
                                                        const std::filesystem::path& destination);

}  // namespace wim_dax::tts::reader_audio
