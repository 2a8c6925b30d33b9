#pragma once

// One chunk of text spoken into a WAV file by the runtime's `sherpa-onnx-offline-tts`.

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tts/packs/voice_packs.h"

namespace wim_dax::tts {

// 1 / tempo, both clamped to 0.5 .. 2.0, with three decimals.
std::string sherpa_length_scale(float tempo);

// The program's arguments for the pack, ending with "--" and the text.
std::vector<std::string> sherpa_arguments(std::string_view text, const PreparedSherpaPack& pack,
                                          const std::filesystem::path& output, float tempo);

// The WAV file in the temporary folder, which the caller deletes. A stop kills the program
// within a poll and removes its output: "Story rendering was cancelled.".
std::expected<std::filesystem::path, std::string> render_sherpa_wav(std::string_view text,
                                                                    const PreparedSherpaPack& pack,
                                                                    const std::atomic<bool>& stop,
                                                                    float tempo);

}  // namespace wim_dax::tts
