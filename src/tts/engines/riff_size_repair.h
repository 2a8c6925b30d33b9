#pragma once

// Some speech programs stream their WAV and never go back to fill in the RIFF size; players
// that trust the field then stop early.

#include <filesystem>

namespace wim_dax::tts {

// Writes the file length minus 8 into a "RIFF" file's size field when it differs; files of 7
// bytes or fewer and other formats are left alone. Best effort: every error is ignored.
void repair_wav_riff_size(const std::filesystem::path& path);

}  // namespace wim_dax::tts
