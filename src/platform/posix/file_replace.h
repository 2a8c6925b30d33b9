#pragma once

// Files put whole into a folder someone chose: written to a private temporary file beside the
// name and renamed over it, so that nothing standing at the name is opened. A link there is
// replaced itself (its target is never written); a reader sees the old file or the whole new one.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace wim_dax::posix {

// Puts `content` at `path`. The temporary file is made new (never through a link) at 0600 in
// the same folder; the finished file gets `widest` less the process's umask. A failure leaves
// no temporary file and the name as it was, and answers the system's description.
std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view content, mode_t widest);

// Writes the temporary file on its descriptor; a failure is answered with its own sentence.
using FileFill = std::function<std::expected<void, std::string>(int fd)>;

// As replace_file, with what `fill` writes; its failure is returned as it gave it.
std::expected<void, std::string> replace_file_with(const std::filesystem::path& path, mode_t widest,
                                                   const FileFill& fill);

// The permission bits of the file at `path` (links followed), or `otherwise` when it cannot be
// inspected: what a file made from it may be opened to, at most.
mode_t permission_bits_of(const std::filesystem::path& path, mode_t otherwise);

}  // namespace wim_dax::posix
