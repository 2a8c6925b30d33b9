#pragma once

// Demucs vocal isolation: whether the separately installed runtime and its model are in place,
// and one run of the runtime that keeps the vocal stem of a file.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_access/file_source.h"

namespace wim_dax::file_transcription {

inline constexpr std::string_view kDemucsBinaryName = "demucs-mlx-swift";
inline constexpr std::string_view kDemucsMetallibName = "mlx.metallib";

// The digests of the one runtime build this program trusts: the build's values unless
// WIM_DAX_DEMUCS_RUNTIME_SHA256 / WIM_DAX_DEMUCS_METALLIB_SHA256 are set. None unless both are
// 64 hexadecimal digits, and then the runtime never counts as installed.
struct DemucsDigests {
    std::string runtime;
    std::string metallib;
};
std::optional<DemucsDigests> demucs_pinned_digests();

// "runtime" under the audio-cleanup models folder, as written (where installs go).
std::expected<std::filesystem::path, std::string> demucs_runtime_install_dir();

// The runtime binary when both runtime files match their digests and the binary is an
// executable regular file; none otherwise.
std::optional<std::filesystem::path> demucs_runtime_binary();

// "MLX/mlx-community/demucs-mlx-fp16" under the audio-cleanup models folder; none without a
// data folder.
std::optional<std::filesystem::path> demucs_model_dir();

// Both weight files are non-empty regular files.
bool demucs_model_files_present(const std::filesystem::path& model_dir);

// False for a missing file; "Failed to open {}: {}" / "Failed to read {}: {}".
std::expected<bool, std::string> file_sha256_matches(const std::filesystem::path& path,
                                                     std::string_view expected);

std::string vocals_stem_save_error(const std::string& error);

// Writes the vocal stem of `input` to `destination`, a new file for this user alone (0600).
std::expected<void, std::string> separate_vocals_with_demucs(
    const file_access::FileSource& input, const std::filesystem::path& destination);

}  // namespace wim_dax::file_transcription
