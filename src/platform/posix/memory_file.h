#pragma once

// Bytes held in an unnamed in-memory file, for a child program that reads a file: it never
// touches the disk and goes when the last descriptor closes.

#include <expected>
#include <string>
#include <string_view>

#include "platform/posix/unique_fd.h"

namespace wim_dax::posix {

// A close-on-exec descriptor placed at the start of the bytes; the system's reason on failure.
std::expected<UniqueFd, std::string> memory_file(const char* name, std::string_view bytes);

}  // namespace wim_dax::posix
