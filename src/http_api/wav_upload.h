#pragma once

// What the upload route and the MCP transcribe tool share: audio bytes from a client made into
// 16 kHz mono samples, and the transcript written as {"text", "segments"}.

#include <expected>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "stt/live_session.h"
#include "stt/transcription_output.h"

namespace wim_dax::http_api {

// The reader's message on failure, and kNoUsableSamples for a WAV of no samples; audio
// already at 16 kHz is not resampled.
std::expected<stt::SharedSamples, std::string> wav_upload_samples(std::span<const std::byte> bytes);
// A WAV file as above; bytes of another format (MP3, M4A, FLAC, ...) are decoded by ffmpeg as the
// File Transcription page decodes such a file. Bytes that neither reads fail with the WAV
// reader's message. Blocks while ffmpeg runs.
std::expected<stt::SharedSamples, std::string> audio_upload_samples(
    std::span<const std::byte> bytes);

nlohmann::ordered_json transcript_json(const stt::TranscriptionOutput& output);

}  // namespace wim_dax::http_api
