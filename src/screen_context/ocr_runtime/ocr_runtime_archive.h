#pragma once

// Unpacking the OCR runtime archive, a gzip-compressed tar file holding the runtime package
// and its own Python environment. The environment needs its links, so links are written, but
// nothing may land outside the destination: no entry path or link name may climb out, and no
// entry is written through a link.

#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::screen_context::ocr_runtime {

// The link name of an entry at `entry_path` (relative, sanitised) resolved from `base`, a
// relative folder inside the destination: the normalised relative path it names, or the
// unsafe-target text when it is absolute or climbs above the destination.
std::expected<std::filesystem::path, std::string> resolve_ocr_runtime_link_target(
    const std::filesystem::path& base, const std::string& link_name);

// Writes every entry of the archive below `destination` (an existing folder); the first
// refused entry ends the unpacking with its text, and what was written before stays.
// Regular files, folders, symbolic and hard links only; modes 0755 or 0644.
std::expected<void, std::string> unpack_ocr_runtime_archive(
    const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace wim_dax::screen_context::ocr_runtime
